// The CalDAV client against real servers on this machine: Radicale as it
// ships, lighttpd in front of one (Digest, HTTPS, kept connections), a
// closed port and a port that never answers.
#include <gtest/gtest.h>

#include "output/uCalDav.h"
#include "tests/output/caldav_servers.h"
#include "tests/test_dir.h"

namespace kadrel {
namespace {

using davtest::TRadicale;

std::string Event(const std::string& uid, const std::string& summary) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Kadrel//Test//ZH\r\nBEGIN:VEVENT\r\nUID:" + uid +
         "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20260105\r\nDURATION:P1D\r\nSUMMARY:" + summary +
         "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

class CalDav : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TTestDir;
    radicale_ = new TRadicale(dir_->Path() / "radicale");
  }
  static void TearDownTestSuite() {
    delete radicale_;
    delete dir_;
  }
  void SetUp() override {
    if (!radicale_->Running()) GTEST_SKIP() << radicale_->Error();
  }
  static TDavAccount Alice(std::string url = {}) {
    return {url.empty() ? radicale_->Url() : url, "alice", "secret", {}, 5000, 20000};
  }

  static TTestDir* dir_;
  static TRadicale* radicale_;
};
TTestDir* CalDav::dir_ = nullptr;
TRadicale* CalDav::radicale_ = nullptr;

TEST_F(CalDav, FindsTheCalendarFromTheServerThePrincipalOrItselfAndMakesAMissingOne) {
  TCalDavClient client(Alice());
  const auto made = client.FindCalendar("张三 班次", true);
  ASSERT_TRUE(made) << client.Error().Text();
  EXPECT_EQ(*made, radicale_->Url() + "/alice/" + PathSegment("张三 班次") + "/");
  EXPECT_TRUE(std::filesystem::is_directory(radicale_->Folder("alice", "张三 班次")));

  // Found again by its display name, from the principal and from itself.
  for (const std::string& start : {radicale_->Url(), radicale_->Url() + "/alice/", *made,
                                    radicale_->Url() + "/alice/张三 班次/"}) {
    TCalDavClient again(Alice(start));
    EXPECT_EQ(again.FindCalendar("张三 班次", false), made) << start << ": " << again.Error().Text();
  }
  TCalDavClient none(Alice());
  EXPECT_FALSE(none.FindCalendar("nowhere", false));
  EXPECT_EQ(none.Error().Fault, TDavFault::NotFound);

  EXPECT_FALSE(client.MakeCalendar(*made, "again"));
  EXPECT_EQ(client.Error().Fault, TDavFault::Conflict) << client.Error().Text();
}

TEST_F(CalDav, WritesOnlyWhatItExpectsToFindAndReadsItBack) {
  TCalDavClient client(Alice());
  const auto cal = client.FindCalendar("writes", true);
  ASSERT_TRUE(cal) << client.Error().Text();
  const std::string href = UrlPath(*cal) + "a1.ics";

  const auto first = client.Put(href, Event("a1", "早班"), "");
  ASSERT_TRUE(first && !first->empty()) << client.Error().Text();
  // A second create of the same object is refused: nothing is replaced blindly.
  EXPECT_FALSE(client.Put(href, Event("a1", "夜班"), ""));
  EXPECT_EQ(client.Error().Fault, TDavFault::Changed);
  const auto second = client.Put(href, Event("a1", "中班"), *first);
  ASSERT_TRUE(second) << client.Error().Text();
  EXPECT_NE(*second, *first);

  // The old tag no longer matches: neither a write nor a delete goes through.
  EXPECT_FALSE(client.Put(href, Event("a1", "夜班"), *first));
  EXPECT_EQ(client.Error().Fault, TDavFault::Changed);
  EXPECT_EQ(client.Error().Status, 412);
  EXPECT_NE(client.Error().Text().find("changed or removed on the server"), std::string::npos);
  EXPECT_FALSE(client.Delete(href, *first));
  EXPECT_EQ(client.Error().Fault, TDavFault::Changed);

  const auto listed = client.ListEvents(*cal, true);
  ASSERT_TRUE(listed && listed->size() == 1) << client.Error().Text();
  EXPECT_EQ(PercentDecoded(listed->front().Href), href);
  EXPECT_EQ(listed->front().ETag, *second);
  EXPECT_NE(listed->front().Data.find("SUMMARY:中班"), std::string::npos) << listed->front().Data;

  // The same UID under another name is the server's conflict, named as such.
  EXPECT_FALSE(client.Put(UrlPath(*cal) + "other.ics", Event("a1", "早班"), ""));
  EXPECT_EQ(client.Error().Fault, TDavFault::Conflict);
  EXPECT_NE(client.Error().Text().find("has the UID"), std::string::npos) << client.Error().Text();

  EXPECT_TRUE(client.Delete(href, *second)) << client.Error().Text();
  EXPECT_TRUE(client.ListEvents(*cal)->empty());
}

TEST_F(CalDav, EachFaultNamesTheServerAndTheReasonAndNeverThePassword) {
  TCalDavClient setup(Alice());
  ASSERT_TRUE(setup.FindCalendar("faults", true)) << setup.Error().Text();
  TCalDavClient bobs({radicale_->Url(), "bob", "hunter2", {}, 5000, 20000});
  const auto bobCal = bobs.FindCalendar("private", true);
  ASSERT_TRUE(bobCal) << bobs.Error().Text();

  const std::string server = "127.0.0.1:" + std::to_string(radicale_->Port());
  TCalDavClient wrong({radicale_->Url(), "alice", "not-the-password", {}, 5000, 20000});
  EXPECT_FALSE(wrong.FindCalendar("faults", false));
  EXPECT_EQ(wrong.Error().Fault, TDavFault::Unauthorized);
  EXPECT_EQ(wrong.Error().Text(), "calendar server " + server + ": the user name or password was refused (HTTP 401)");

  TCalDavClient alice(Alice());
  EXPECT_FALSE(alice.ListEvents(*bobCal));
  EXPECT_EQ(alice.Error().Fault, TDavFault::Forbidden) << alice.Error().Text();
  EXPECT_FALSE(alice.Put(UrlPath(*bobCal) + "x.ics", Event("x", "早班"), ""));
  EXPECT_EQ(alice.Error().Fault, TDavFault::Forbidden) << alice.Error().Text();
  EXPECT_FALSE(alice.Delete("/alice/faults/missing.ics", ""));
  EXPECT_EQ(alice.Error().Fault, TDavFault::NotFound);
  EXPECT_EQ(alice.Error().Text(), "calendar server " + server + ": /alice/faults/missing.ics does not exist (HTTP 404)");

  const int closed = davtest::FreePort();
  TCalDavClient down({"http://127.0.0.1:" + std::to_string(closed), "alice", "secret", {}, 5000, 20000});
  EXPECT_FALSE(down.FindCalendar("faults", false));
  EXPECT_EQ(down.Error().Fault, TDavFault::Unreachable);
  EXPECT_EQ(down.Error().Server, "127.0.0.1:" + std::to_string(closed));
  EXPECT_NE(down.Error().Text().find("cannot reach the server"), std::string::npos) << down.Error().Text();

  davtest::TSilentPort silent;
  TCalDavClient mute({"http://127.0.0.1:" + std::to_string(silent.Port()), "alice", "secret", {}, 1000, 1000});
  EXPECT_FALSE(mute.FindCalendar("faults", false));
  EXPECT_EQ(mute.Error().Fault, TDavFault::Timeout) << mute.Error().Text();
  EXPECT_NE(mute.Error().Text().find("no answer within 1 s"), std::string::npos) << mute.Error().Text();

  TCalDavClient leaky({"http://alice:secret@127.0.0.1:1/", "alice", "secret", {}, 1000, 1000});
  EXPECT_FALSE(leaky.FindCalendar("faults", false));
  EXPECT_EQ(leaky.Error().Fault, TDavFault::BadAddress);
  EXPECT_EQ(leaky.Requests(), 0);
  for (const TCalDavClient* c : {&wrong, &alice, &down, &mute, &leaky}) {
    EXPECT_EQ(c->Error().Text().find("secret"), std::string::npos) << c->Error().Text();
  }
}

// Digest authentication, HTTPS and one kept connection, as a server behind
// a web server gives them; and the same server refused without its
// certificate.
TEST(CalDavFront, DigestOverHttpsKeepsOneConnectionAndAnUnknownCertificateIsRefused) {
  TTestDir dir;
  davtest::TDigestFront front(dir.Path());
  if (!front.Running()) GTEST_SKIP() << front.Error();

  TCalDavClient client({front.Url(), "alice", "secret", front.Certificate().string(), 5000, 20000});
  const auto cal = client.FindCalendar("digest", true);
  ASSERT_TRUE(cal) << client.Error().Text();
  for (int i = 0; i < 5; ++i) {
    const std::string uid = "d" + std::to_string(i);
    ASSERT_TRUE(client.Put(UrlPath(*cal) + uid + ".ics", Event(uid, "早班"), "")) << client.Error().Text();
  }
  EXPECT_EQ(client.ListEvents(*cal)->size(), 5u);
  // lighttpd closes the connection its first Digest challenge went over;
  // every request after it shares the next one.
  EXPECT_EQ(client.Requests(), 10);
  EXPECT_EQ(client.Connections(), 2);

  TCalDavClient wrong({front.Url(), "alice", "wrong", front.Certificate().string(), 5000, 20000});
  EXPECT_FALSE(wrong.ListEvents(*cal));
  EXPECT_EQ(wrong.Error().Fault, TDavFault::Unauthorized);

  TCalDavClient untrusting({front.Url(), "alice", "secret", {}, 5000, 20000});
  EXPECT_FALSE(untrusting.ListEvents(*cal));
  EXPECT_EQ(untrusting.Error().Fault, TDavFault::Tls);
  EXPECT_NE(untrusting.Error().Text().find("the secure connection failed"), std::string::npos)
      << untrusting.Error().Text();
}

}  // namespace
}  // namespace kadrel
