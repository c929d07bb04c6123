// Buffered writes: whatever the pieces and wherever they meet the end of
// the buffer (64 KiB, or 256 KiB handed behind), the file holds exactly
// what was written, in order, whether the stream writes its buffers itself
// or hands them behind, also when it begins to hand them behind midway.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/decimal.h"
#include "platform/stream.h"
#include "platform/write_behind.h"
#include "tests/support/scratch.h"

namespace {

using platform::Stream;
using testing_support::Scratch;

// A piece of a script: `length` bytes written at once (or, with `number`,
// a decimal number formatted in place where there is room for it).
struct Piece {
  size_t length;
  bool number = false;
};

struct WritesCase {
  const char* name;
  std::vector<Piece> pieces;
};

// Lengths chosen around the end of a buffer of `buffer` bytes: a piece
// that ends on it, one that crosses it, numbers with less room left than
// they need, a piece longer than a whole buffer after others.
std::vector<WritesCase> cases_for(size_t buffer) {
  return {
      {"piece ends on the buffer end, the next begins a new one", {{buffer - 10}, {10}, {7}}},
      {"piece crosses the buffer end", {{buffer - 3}, {8}, {1}}},
      {"numbers meet the end with 4, 2, 0 and 5 bytes left",
       {{buffer - 4}, {0, true}, {buffer - 3}, {0, true}, {buffer - 3}, {0, true},
        {buffer - 10}, {0, true}, {1}}},
      {"many small pieces over several buffers", std::vector<Piece>(buffer + 4000, Piece{3})},
      {"piece longer than the buffer after a few bytes", {{5}, {3 * buffer + 17}, {0, true}, {2}}},
  };
}

// The bytes of piece `index`: distinct from its neighbours, so that a piece
// lost, doubled or moved shows.
std::string bytes_of(const Piece& piece, size_t index) {
  if (piece.number) {
    char digits[10];
    return std::string(digits, platform::put_decimal(digits, 40000 + index % 25000));
  }
  std::string text(piece.length, '\0');
  for (size_t i = 0; i < piece.length; ++i)
    text[i] = static_cast<char>('a' + (index * 7 + i) % 26);
  return text;
}

// Writes the pieces as the packet writers do and returns what they should
// give.
std::string write_pieces(Stream& out, const std::vector<Piece>& pieces) {
  std::string expected;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string bytes = bytes_of(pieces[i], i);
    expected += bytes;
    if (pieces[i].number) {
      if (char* room = out.room_for(5)) {
        memcpy(room, bytes.data(), bytes.size());
        out.wrote(bytes.size());
        continue;
      }
    }
    EXPECT_TRUE(out.write(bytes.data(), bytes.size()));
  }
  return expected;
}

int create(const Scratch& scratch) {
  return open(scratch.path("file").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

TEST(StreamWrites, FileHoldsThePiecesInOrder) {
  for (const WritesCase& c : cases_for(Stream::kBufferSize)) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    std::string expected;
    {
      Stream out(create(scratch), false);
      expected = write_pieces(out, c.pieces);
      ASSERT_TRUE(out.close());
    }
    EXPECT_TRUE(scratch.read("file") == expected);
  }
}

TEST(StreamWrites, FileHoldsThePiecesInOrderWrittenBehind) {
  // A stream that has buffered bytes of its own when it begins to write
  // behind keeps its smaller buffer until that is handed over.
  const std::vector<Piece> before[] = {{}, {{100}}, {{Stream::kBufferSize - 1}}};
  for (const std::vector<Piece>& first : before) {
    for (const WritesCase& c : cases_for(Stream::kBehindBufferSize)) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(first.size()) + " piece(s) before");
      Scratch scratch;
      platform::WriteBehind behind(4 * Stream::kBehindBufferSize);
      std::string expected;
      {
        Stream out(create(scratch), false);
        expected = write_pieces(out, first);
        out.write_behind(&behind, scratch.path("file"));
        expected += write_pieces(out, c.pieces);
        ASSERT_TRUE(out.close());
      }
      EXPECT_TRUE(scratch.read("file") == expected);
    }
  }
}

// A stream detached midway goes on buffering; what it hands over then is
// written through a descriptor opened for each write, and the file holds
// everything in order however the stream ends: closed detached, attached
// again first, or closed once the write-behind has stopped (written here).
TEST(StreamWrites, FileHoldsThePiecesInOrderAcrossADetach) {
  enum class End { detached, attached, behind_stopped };
  for (End end : {End::detached, End::attached, End::behind_stopped}) {
    for (const WritesCase& c : cases_for(Stream::kBehindBufferSize)) {
      SCOPED_TRACE(std::string(c.name) + ", end " + std::to_string(static_cast<int>(end)));
      Scratch scratch;
      const std::string path = scratch.path("file");
      platform::WriteBehind behind(4 * Stream::kBehindBufferSize);
      std::string expected;
      unsigned reopened = 0;
      {
        Stream out(create(scratch), false);
        out.write_behind(&behind, path);
        const size_t half = c.pieces.size() / 2;
        expected = write_pieces(out, {c.pieces.begin(), c.pieces.begin() + half});
        ASSERT_TRUE(out.detach([&path, &reopened] {
          ++reopened;
          return open(path.c_str(), O_WRONLY | O_CLOEXEC);
        }));
        EXPECT_TRUE(out.detached());
        expected += write_pieces(out, {c.pieces.begin() + half, c.pieces.end()});
        if (end == End::attached) out.attach(open(path.c_str(), O_WRONLY | O_CLOEXEC));
        if (end == End::behind_stopped) behind.stop();
        ASSERT_TRUE(out.close());
      }
      EXPECT_TRUE(scratch.read("file") == expected);
      if (end != End::attached) {
        EXPECT_GT(reopened, 0u);
      }
    }
  }
}

TEST(StreamWrites, ADetachedWriteThatCannotReopenFails) {
  Scratch scratch;
  platform::WriteBehind behind(4 * Stream::kBehindBufferSize);
  Stream out(create(scratch), false);
  out.write_behind(&behind, scratch.path("file"));
  ASSERT_TRUE(out.write("kept", 4));
  ASSERT_TRUE(out.flush());  // handed over before the detach: written through the descriptor
  ASSERT_TRUE(out.detach([] {
    errno = ESTALE;
    return -1;
  }));
  ASSERT_TRUE(out.write("lost", 4));
  EXPECT_FALSE(out.close());
  EXPECT_TRUE(out.failed());
  EXPECT_EQ(scratch.read("file"), "kept");
}

}  // namespace
