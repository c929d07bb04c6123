/*
 * Builds scratch gateways and the two forms of an Article that tests compare: the batch entry fed
 * to the program and the text expected back. Both forms take their headers from the same fields,
 * so a header added to one belongs in the other too. A Gateway keeps everything under one scratch
 * directory; configure has to come before run, which passes that configuration's path to the
 * binary.
 */
#include "tests/squish/squish_fixture.h"

#include <gtest/gtest.h>

namespace squish_tests {

using testing_support::ProgramOptions;
using testing_support::ProgramResult;

namespace {

std::string article_text(const Article& a) {
  std::string text = "Newsgroups: " + a.group + "\nFrom: Jane Roe <jroe@example.org>\n";
  if (!a.to.empty()) text += "To: " + a.to + "\n";
  text += "Subject: " + a.subject + "\nDate: " + a.date + "\n\n" + a.body;
  return text;
}

}  // namespace

std::string rnews_article(const Article& a) { return testing_support::rnews(article_text(a)); }

// Headers and body run together with no empty line between, unlike article_text, which needs one
// to end its headers.
std::string message_text(const Article& a) {
  std::string text = "Newsgroups: " + a.group + "\rFrom: Jane Roe <jroe@example.org>\r";
  if (!a.to.empty()) text += "To: " + a.to + "\r";
  // The literal is split after \x01 because the hex escape would otherwise take in the D and a of
  // Date.
  text += "Subject: " + a.subject + "\r\x01" "Date: " + a.date + "\r";
  for (char c : a.body) text += c == '\n' ? '\r' : c;
  return text;
}

Gateway::Gateway() {
  scratch_.make_dir("in");
  scratch_.make_dir("bases");
}

// The file is written anew, so a second call replaces the earlier lines while the bases and log
// stay.
void Gateway::configure(const std::string& lines) {
  scratch_.write("glomby.cfg", "inbound " + scratch_.path("in") + "\nlogfile " +
                                   scratch_.path("glomby.log") + "\n" + lines);
}

std::string Gateway::area_line(const std::string& group, const std::string& name) const {
  return "SECHOI " + group + " " + base(name) + " _ ]\n";
}

void Gateway::add_bag(const std::string& name, const std::vector<Article>& articles) {
  std::string bag;
  for (const Article& a : articles) bag += rnews_article(a);
  scratch_.write("in/" + name, bag);
}

ProgramResult Gateway::run(const ProgramOptions& options) {
  return testing_support::run_glomby({scratch_.path("glomby.cfg")}, options);
}

std::vector<std::string> Gateway::log() const {
  return testing_support::log_messages(scratch_.read("glomby.log"));
}

// ADD_FAILURE does not stop the test, so callers still check the message count before indexing.
testing_support::SquishBase read_sound_base(const std::string& base_path) {
  testing_support::SquishBase base = testing_support::read_squish_base(base_path);
  for (const std::string& fault : base.faults) ADD_FAILURE() << base_path << ": " << fault;
  return base;
}

}  // namespace squish_tests
