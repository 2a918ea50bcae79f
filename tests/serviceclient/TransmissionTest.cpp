#include "serviceclient/Transmission.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/ErrorInfo.h"
#include "platform/SystemProxy.h"
#include "platform/Timeouts.h"
#include "records/BinaryData.h"
#include "records/ClientData.h"
#include "serviceclient/CurlErrorMap.h"
#include "settings/ConnectSettings.h"
#include "support/LoopbackPeer.h"
#include "support/TestCerts.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

const std::string kUserAgent = "tes-client/1.0.5.0 (Corvane; Linux 12; [1920x1080])";
const std::string kFixed =
    "X-ORB-Company-id: qel-pc\r\nX-ORB-Service-id: q7tm2vd9kx4rw8ny3bz6hc5pj1fsa0le\r\n";

// Works in its own directory: the cookie file and the log are written to the working one.
class TransmissionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tessara-transmission-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    client_.setAppVersion("1.0.5.0");
    client_.setOSVersion("12");
    client_.setResolutionWidth(1920);
    client_.setResolutionHeight(1080);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  std::unique_ptr<Transmission> make(const std::string& origin, const std::string& caFile = {}) {
    auto t = std::make_unique<Transmission>(&settings_, &client_);
    ServiceConfig config;
    config.serviceOrigin = origin;
    config.caFile = caFile;
    t->setServiceConfig(config);
    return t;
  }

  static S_REQUEST_HEADER_INFO form(const char* session = nullptr) {
    S_REQUEST_HEADER_INFO info;
    Transmission::setRequestHeaderInfo(info, Transmission::kFormContentType, session, nullptr);
    return info;
  }

  int get(Transmission& t, const std::string& path, S_RESPONSE_HEADER_INFO& response,
          std::string& body, ErrorInfo* errorInfo = nullptr) {
    return t.execute("GET", path, form("s1"), RequestBody(), response, body, errorInfo);
  }

  std::string dir_;
  std::filesystem::path previous_;
  ConnectSettings settings_;
  ClientData client_;
};

TEST_F(TransmissionTest, PostCarriesExactlyTheHeadersInOrder) {
  LoopbackPeer peer;
  peer.respond(200, {}, "<ok/>");
  auto tOwner = make(peer.origin());
  Transmission& t = *tOwner;
  S_REQUEST_HEADER_INFO request;
  Transmission::setRequestHeaderInfo(request, Transmission::kFormContentType, "sess", "auto", 0, 10,
                                     5, nullptr);
  S_RESPONSE_HEADER_INFO response;
  std::string body;
  ASSERT_EQ(t.execute("POST", "/service/orb/login", request, RequestBody("a=1&b=%26"), response,
                      body, nullptr),
            0);
  EXPECT_EQ(response.statusCode, 200u);
  EXPECT_EQ(body, "<ok/>");
  ASSERT_EQ(peer.requests().size(), 1u);
  EXPECT_EQ(peer.requests()[0].raw,
            "POST /service/orb/login HTTP/1.1\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(peer.port()) +
                "\r\n"
                "User-Agent: " +
                kUserAgent +
                "\r\n"
                "Content-Type: application/x-www-form-urlencoded\r\n" +
                kFixed +
                "X-ORB-Session-id: sess\r\n"
                "X-ORB-Autobackup-id: auto\r\n"
                "X-ORB-File-Offset: 0\r\n"
                "X-ORB-File-Size: 10\r\n"
                "X-ORB-Filepart-Size: 5\r\n"
                "Content-Length: 9\r\n"
                "\r\n"
                "a=1&b=%26");
}

TEST_F(TransmissionTest, RequestsWithoutOptionalValuesLeaveTheirHeadersOut) {
  LoopbackPeer peer;
  auto tOwner = make(peer.origin());
  Transmission& t = *tOwner;
  S_RESPONSE_HEADER_INFO response;
  std::string body;
  S_REQUEST_HEADER_INFO bare;
  Transmission::setRequestHeaderInfo(bare, Transmission::kFormContentType, nullptr);
  ASSERT_EQ(t.execute("GET", "/service/orb/messages?device=2", bare, RequestBody(), response, body,
                      nullptr),
            0);
  ASSERT_EQ(
      t.execute("DELETE", "/service/orb/login", form("s9"), RequestBody(), response, body, nullptr),
      0);
  ASSERT_EQ(t.execute("POST", "/service/orb/autobackup/end", form("s9"), RequestBody(), response,
                      body, nullptr),
            0);
  const auto requests = peer.requests();
  ASSERT_EQ(requests.size(), 3u);
  const std::string host = "Host: 127.0.0.1:" + std::to_string(peer.port()) + "\r\n";
  const std::string common = host + "User-Agent: " + kUserAgent +
                             "\r\nContent-Type: application/x-www-form-urlencoded\r\n" + kFixed;
  EXPECT_EQ(requests[0].raw, "GET /service/orb/messages?device=2 HTTP/1.1\r\n" + common + "\r\n");
  EXPECT_EQ(requests[1].raw,
            "DELETE /service/orb/login HTTP/1.1\r\n" + common + "X-ORB-Session-id: s9\r\n\r\n");
  EXPECT_EQ(requests[2].raw, "POST /service/orb/autobackup/end HTTP/1.1\r\n" + common +
                                 "X-ORB-Session-id: s9\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(TransmissionTest, HeaderValuesWithLineBreaksAreRefused) {
  LoopbackPeer peer;
  auto tOwner = make(peer.origin());
  Transmission& t = *tOwner;
  S_RESPONSE_HEADER_INFO response;
  std::string body;
  EXPECT_EQ(t.execute("GET", "/x", form("s\r\nX-Evil: 1"), RequestBody(), response, body, nullptr),
            Code::kBadArgument);
  EXPECT_TRUE(peer.requests().empty());
}

TEST_F(TransmissionTest, HeaderRecordsKeepTheirWidths) {
  S_REQUEST_HEADER_INFO request;
  const std::string longText(300, 'x');
  Transmission::setRequestHeaderInfo(request, longText.c_str(), longText.c_str(), longText.c_str(),
                                     -5, 7, -1, nullptr);
  EXPECT_EQ(request.contentType.size(), 255u);
  EXPECT_EQ(request.sessionId.size(), 64u);
  EXPECT_EQ(request.autobackupId.size(), 64u);
  EXPECT_EQ(request.fileOffset, -1);
  EXPECT_EQ(request.fileSize, 7);
  Transmission::releaseRequestHeaderInfo(request);
  EXPECT_TRUE(request.sessionId.empty());
  EXPECT_EQ(request.fileSize, -1);
}

struct AnswerCase {
  const char* name;
  Fields headers;
  std::uint32_t errorCode;
  std::string sessionId;
  std::int64_t fileSize;
  std::string errorString;
};

class AnswerHeaderTest : public TransmissionTest,
                         public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerHeaderTest, ReadsBothSpellings) {
  LoopbackPeer peer;
  Fields headers = GetParam().headers;
  headers.emplace_back("Content-Type", "text/xml; charset=UTF-8");
  peer.respond(409, headers, "body");
  auto tOwner = make(peer.origin());
  Transmission& t = *tOwner;
  S_RESPONSE_HEADER_INFO response;
  std::string body;
  ASSERT_EQ(get(t, "/service/orb/usage", response, body), 0);
  EXPECT_EQ(response.statusCode, 409u);
  EXPECT_EQ(response.contentType, "text/xml; charset=UTF-8");
  EXPECT_EQ(response.contentLength, 4u);
  EXPECT_EQ(response.errorCode, GetParam().errorCode);
  EXPECT_EQ(response.sessionId, GetParam().sessionId);
  EXPECT_EQ(response.fileSize, GetParam().fileSize);
  EXPECT_EQ(response.errorString, GetParam().errorString);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, AnswerHeaderTest,
    ::testing::Values(
        AnswerCase{"Upper",
                   {{"X-ORB-Error-Code", "31"},
                    {"X-ORB-Session-id", "abc"},
                    {"X-ORB-File-Size", "5000000000"},
                    {"X-ORB-Error-String", "suspended"}},
                   31,
                   "abc",
                   5000000000LL,
                   "suspended"},
        AnswerCase{"Mixed",
                   {{"X-Orb-Error-Code", "30"},
                    {"X-Orb-Session-Id", "def"},
                    {"X-Orb-File-Size", "12"},
                    {"X-Orb-Error-String", "e"}},
                   30,
                   "def",
                   12,
                   "e"},
        AnswerCase{
            "UpperWins", {{"X-Orb-Error-Code", "5"}, {"X-ORB-Error-Code", "31"}}, 31, "", 0, ""},
        AnswerCase{"Neither", {}, 0, "", 0, ""},
        AnswerCase{"OtherCase", {{"x-orb-error-code", "3"}}, 3, "", 0, ""},
        AnswerCase{"Widths",
                   {{"X-ORB-Session-id", std::string(100, 's')},
                    {"X-ORB-Error-String", std::string(70, 'e')}},
                   0,
                   std::string(64, 's'),
                   0,
                   std::string(64, 'e')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransmissionTest, ReadsALargeBodyWhole) {
  LoopbackPeer peer;
  std::string big(5 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
  peer.respond(200, {}, big);
  peer.respond(200, {}, "");
  auto tOwner = make(peer.origin());
  Transmission& t = *tOwner;
  S_RESPONSE_HEADER_INFO response;
  std::string body;
  ASSERT_EQ(get(t, "/service/orb/big", response, body), 0);
  EXPECT_EQ(body.size(), big.size());
  EXPECT_TRUE(body == big);
  ASSERT_EQ(get(t, "/service/orb/empty", response, body), 0);
  EXPECT_EQ(body, "");
}

TEST_F(TransmissionTest, StreamsTheBodyAfterTheHeader) {
  LoopbackPeer peer;
  const std::string big(3 * 1024 * 1024, 'z');
  peer.respond(200, {{"X-ORB-File-Size", "3145728"}}, big);
  auto tOwner = make(peer.origin());
  Transmission& t = *tOwner;
  S_RESPONSE_HEADER_INFO response;
  std::string received;
  std::uint32_t statusSeen = 0;
  ASSERT_EQ(t.executeStreaming(
                "GET", "/f", form(), RequestBody(), response,
                [&](const S_RESPONSE_HEADER_INFO& header, std::string_view chunk) {
                  statusSeen = header.statusCode;
                  received.append(chunk);
                  return true;
                },
                nullptr),
            0);
  EXPECT_EQ(statusSeen, 200u);
  EXPECT_EQ(response.fileSize, 3145728);
  EXPECT_TRUE(received == big);

  peer.respond(200, {}, "abc");
  ErrorInfo info;
  EXPECT_EQ(t.executeStreaming(
                "GET", "/f", form(), RequestBody(), response,
                [](const S_RESPONSE_HEADER_INFO&, std::string_view) { return false; }, &info),
            CurlErrorMap::kStoreBody);
}

// The service accepted the request: a cookie file that cannot be written must not turn its
// answer into a failure (a backup once ended "unexpected" that way).
TEST_F(TransmissionTest, ACookieThatCannotBeStoredLeavesTheAnswerStanding) {
  std::filesystem::create_directory(dir_ + "/ORBCookieData.tmp");  // the save cannot use it
  std::filesystem::create_directory(dir_ + "/ORBCookieData.dat");  // nor read the file
  LoopbackPeer peer;
  peer.respond(200, {{"Set-Cookie", "AWSELB=abc;PATH=/;MAX-AGE=3600"}}, "<ok/>");
  auto t = make(peer.origin());
  S_RESPONSE_HEADER_INFO response;
  std::string body;
  ErrorInfo info;
  ASSERT_EQ(get(*t, "/r", response, body, &info), 0);
  EXPECT_EQ(response.statusCode, 200u);
  EXPECT_EQ(body, "<ok/>");
  EXPECT_EQ(info.getErrorCode(), 0);
}

TEST_F(TransmissionTest, LoadBalancerCookiesComeBackOnTheNextRequest) {
  LoopbackPeer peer;
  const std::string awselb(138, 'A');
  const std::string hash(40, 'h');
  peer.respond(200, {{"Set-Cookie", "AWSELB=" + awselb + ";PATH=/;MAX-AGE=3600"}}, "");
  peer.respond(200, {}, "");
  peer.respond(200, {{"Set-Cookie", "HASH_AWSELB=" + hash + ";PATH=/;MAX-AGE=3600"}}, "");
  peer.respond(200, {}, "");
  auto tOwner = make(peer.origin());
  Transmission& t = *tOwner;
  S_RESPONSE_HEADER_INFO response;
  std::string body;
  for (int i = 0; i < 4; ++i) ASSERT_EQ(get(t, "/r", response, body), 0);
  const auto requests = peer.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_FALSE(requests[0].hasHeader("Cookie"));
  EXPECT_FALSE(requests[1].hasHeader("Cookie"));  // only AWSELB so far
  EXPECT_FALSE(requests[2].hasHeader("Cookie"));
  EXPECT_EQ(requests[3].header("Cookie"), "AWSELB=" + awselb + "; HASH_AWSELB=" + hash);
  // The Cookie header is the last one, after the ORB headers.
  EXPECT_EQ(requests[3].headerNames().back(), "Cookie");
}

TEST_F(TransmissionTest, ConnectionStaysOpenBetweenRequestsAndParts) {
  LoopbackPeer peer;
  auto tOwner = make(peer.origin());
  Transmission& t = *tOwner;
  const std::string part(2 * 1024 * 1024, 'p');
  const std::string head = "--B\r\nContent-Disposition: form-data; name=\"upload_file\"\r\n\r\n";
  S_RESPONSE_HEADER_INFO response;
  std::string body;
  for (int i = 0; i < 3; ++i) {
    RequestBody multipart;
    multipart.add(head);
    multipart.add(part);
    multipart.addOwned("\r\n--B--\r\n");
    EXPECT_EQ(multipart.size(), head.size() + part.size() + 9);
    ASSERT_EQ(t.execute("POST", "/service/orb/autobackup/f/upload", form("s"), multipart, response,
                        body, nullptr),
              0);
  }
  const auto requests = peer.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(peer.connectionCount(), 1);
  EXPECT_TRUE(requests[2].body == head + part + "\r\n--B--\r\n");
  EXPECT_FALSE(requests[0].hasHeader("Expect"));
  EXPECT_FALSE(requests[0].hasHeader("Accept"));
  EXPECT_FALSE(requests[0].hasHeader("Transfer-Encoding"));
}

TEST_F(TransmissionTest, ProxyAuthenticationAnswerEmptiesTheBody) {
  LoopbackPeer peer;
  peer.respond(407, {}, "please authenticate");
  auto tOwner = make(peer.origin());
  Transmission& t = *tOwner;
  S_RESPONSE_HEADER_INFO response;
  std::string body;
  ASSERT_EQ(get(t, "/r", response, body), 0);
  EXPECT_EQ(response.statusCode, 407u);
  EXPECT_EQ(body, "");
}

TEST_F(TransmissionTest, NoRedirectIsFollowed) {
  LoopbackPeer peer;
  peer.respond(302, {{"Location", peer.origin() + "/elsewhere"}}, "");
  auto tOwner = make(peer.origin());
  Transmission& t = *tOwner;
  S_RESPONSE_HEADER_INFO response;
  std::string body;
  ASSERT_EQ(get(t, "/r", response, body), 0);
  EXPECT_EQ(response.statusCode, 302u);
  EXPECT_EQ(peer.requests().size(), 1u);
}

TEST_F(TransmissionTest, UntrustedCertificateNeverSucceeds) {
  TestCerts certs;
  LoopbackPeer peer(certs);
  auto tOwner = make(peer.origin());
  Transmission& t = *tOwner;
  S_RESPONSE_HEADER_INFO response;
  std::string body;
  ErrorInfo info;
  EXPECT_EQ(get(t, "/r", response, body, &info), CurlErrorMap::kUntrusted);
  EXPECT_EQ(info.getErrorCode(), CurlErrorMap::kUntrusted);
  EXPECT_EQ(info.getFile(), std::optional<std::string>("Utils/Transmission"));
  EXPECT_TRUE(peer.requests().empty());

  // Another authority's certificate does not make it trusted either.
  TestCerts other;
  const std::string otherCa = dir_ + "/other.pem";
  ASSERT_TRUE(TestCerts::writeFile(otherCa, other.caPem()));
  auto t2Owner = make(peer.origin(), otherCa);
  Transmission& t2 = *t2Owner;
  EXPECT_EQ(get(t2, "/r", response, body), CurlErrorMap::kUntrusted);
}

TEST_F(TransmissionTest, CaFileAddsTrust) {
  TestCerts certs;
  LoopbackPeer peer(certs);
  peer.respond(200, {}, "secure");
  const std::string ca = dir_ + "/ca.pem";
  ASSERT_TRUE(TestCerts::writeFile(ca, certs.caPem()));
  auto tOwner = make(peer.origin(), ca);
  Transmission& t = *tOwner;
  S_RESPONSE_HEADER_INFO response;
  std::string body;
  ASSERT_EQ(get(t, "/r", response, body), 0);
  EXPECT_EQ(body, "secure");
  ASSERT_EQ(get(t, "/r", response, body), 0);
  EXPECT_EQ(peer.connectionCount(), 1);
  EXPECT_EQ(peer.requests()[0].raw.substr(0, 20), "GET /r HTTP/1.1\r\nHos");

  auto missingOwner = make(peer.origin(), dir_ + "/missing.pem");
  Transmission& missing = *missingOwner;
  EXPECT_EQ(get(missing, "/r", response, body), CurlErrorMap::kCaFile);
  // A device in its place is no bundle: refused, not read without end.
  auto zerosOwner = make(peer.origin(), "/dev/zero");
  EXPECT_EQ(get(*zerosOwner, "/r", response, body), CurlErrorMap::kCaFile);
}

TEST_F(TransmissionTest, EachFailureKindHasItsCode) {
  ScopedTimeouts shortWaits(std::chrono::milliseconds(1), std::chrono::milliseconds(300));
  S_RESPONSE_HEADER_INFO response;
  std::string body;

  int closedPort;
  {
    LoopbackPeer gone;
    closedPort = gone.port();
  }
  auto refusedOwner = make("http://127.0.0.1:" + std::to_string(closedPort));
  Transmission& refused = *refusedOwner;
  EXPECT_EQ(get(refused, "/r", response, body), CurlErrorMap::kConnect);

  auto unresolvableOwner = make("https://host.invalid");
  Transmission& unresolvable = *unresolvableOwner;
  EXPECT_EQ(get(unresolvable, "/r", response, body), CurlErrorMap::kResolveHost);

  auto plainOwner = make("http://example.com");
  Transmission& plain = *plainOwner;
  EXPECT_EQ(get(plain, "/r", response, body), CurlErrorMap::kBuildRequest);
  EXPECT_EQ(get(plain, "ftp://127.0.0.1/r", response, body), CurlErrorMap::kBuildRequest);

  LoopbackPeer peer;
  auto tOwner = make(peer.origin());
  Transmission& t = *tOwner;
  CannedResponse stall;
  stall.stall = true;
  peer.respond(stall);
  EXPECT_EQ(get(t, "/r", response, body), CurlErrorMap::kTimeout);

  CannedResponse drop;
  drop.drop = true;
  peer.respond(drop);
  EXPECT_EQ(get(t, "/r", response, body), CurlErrorMap::kNoAnswer);

  CannedResponse cut;
  cut.raw = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort";
  cut.close = true;
  peer.respond(cut);
  EXPECT_EQ(get(t, "/r", response, body), CurlErrorMap::kPartialBody);

  CannedResponse garbage;
  garbage.raw = "NONSENSE\r\n\r\n";
  peer.respond(garbage);
  EXPECT_EQ(get(t, "/r", response, body), CurlErrorMap::kMalformedAnswer);

  // Every code is a communication failure with its own message.
  for (int code : {CurlErrorMap::kConnect, CurlErrorMap::kTimeout, CurlErrorMap::kProxySecret}) {
    EXPECT_TRUE(isCommunicationError(code));
  }
}

// A hostile or broken service can make an answer endless, huge or slow: each ends with a
// code, in bounded memory and time, and nothing of it is taken as the answer.
TEST_F(TransmissionTest, HostileAnswersEndInBoundedMemoryAndTime) {
  // Each read timeout must move 1 KiB a second: 300 ms ask for 307 bytes, the drip sends 15.
  ScopedTimeouts shortWaits(std::chrono::milliseconds(1), std::chrono::milliseconds(300));
  const std::string endlessHead = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n";
  struct Case {
    const char* name;
    CannedResponse answer;
    bool part;  // asked for as a 100-byte part download, else as an XML answer
    int code;
  };
  auto canned = [](std::string raw, std::string endless = {}, int dripMs = 0) {
    CannedResponse r;
    r.raw = std::move(raw);
    r.endless = std::move(endless);
    r.drip = std::chrono::milliseconds(dripMs);
    return r;
  };
  const std::vector<Case> cases = {
      {"endless XML body", canned(endlessHead, std::string(65536, 'x')), false,
       CurlErrorMap::kMalformedAnswer},
      {"XML answer announced past the ceiling",
       canned("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n<a/>"), false,
       CurlErrorMap::kMalformedAnswer},
      {"endless header lines", canned("HTTP/1.1 200 OK\r\n", "X-Filler: 0123456789abcdef\r\n"),
       false, CurlErrorMap::kReceive},  // libcurl's own ceiling on header lines
      {"part longer than asked",
       canned("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nX-ORB-File-Size: "
              "200\r\nContent-Length: 200\r\n\r\n" +
              std::string(200, 'p')),
       true, CurlErrorMap::kMalformedAnswer},
      {"endless part",
       canned("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n",
              std::string(65536, 'p')),
       true, CurlErrorMap::kMalformedAnswer},
      {"XML answer a byte at a time", canned(endlessHead + std::string(400, ' ') + "<a/>", {}, 20),
       false, CurlErrorMap::kTimeout},
      {"part a byte at a time",
       canned("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
              "100\r\n\r\n" +
                  std::string(100, 'p'),
              {}, 20),
       true, CurlErrorMap::kTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackPeer peer;
    peer.respond(c.answer);
    auto t = make(peer.origin());
    if (c.part) {
      BinaryData data;
      EXPECT_EQ(t->autobackupDownload(data, "S", 0, 100, "F", "20251231235959"), c.code);
      EXPECT_EQ(data.size(), 0u);
    } else {
      S_RESPONSE_HEADER_INFO response;
      std::string body;
      EXPECT_EQ(get(*t, "/r", response, body), c.code);
    }
  }
}

TEST_F(TransmissionTest, ManualProxyTunnelsWithBasicAuthentication) {
  LoopbackPeer peer;
  peer.respond(200, {}, "through");
  LoopbackConnectProxy proxy("proxyuser", "secret");
  settings_.setProxyFlg(ConnectSettings::kManualProxy);
  settings_.setProxyAddress("127.0.0.1");
  settings_.setProxyPort(std::to_string(proxy.port()));
  settings_.setProxyUsername("proxyuser");
  settings_.setProxyPassword("secret");
  auto tOwner = make(peer.origin());
  Transmission& t = *tOwner;
  S_RESPONSE_HEADER_INFO response;
  std::string body;
  ASSERT_EQ(get(t, "/r", response, body), 0);
  EXPECT_EQ(body, "through");
  EXPECT_EQ(proxy.tunnelCount(), 1);
  const auto connects = proxy.connectRequests();
  ASSERT_FALSE(connects.empty());
  EXPECT_NE(connects.back().find("Proxy-Authorization: Basic cHJveHl1c2VyOnNlY3JldA==\r\n"),
            std::string::npos);
  // The request inside the tunnel is the plain request, no proxy header in it.
  EXPECT_FALSE(peer.requests()[0].hasHeader("Proxy-Authorization"));

  settings_.setProxyPassword("wrong");
  ASSERT_EQ(get(t, "/r", response, body), 0);
  EXPECT_EQ(response.statusCode, 407u);
}

TEST_F(TransmissionTest, DirectModeIgnoresTheEnvironmentProxy) {
  LoopbackPeer peer;
  ::setenv("http_proxy", "http://127.0.0.1:1", 1);
  auto tOwner = make(peer.origin());
  Transmission& t = *tOwner;
  S_RESPONSE_HEADER_INFO response;
  std::string body;
  const int rc = get(t, "/r", response, body);
  ::unsetenv("http_proxy");
  EXPECT_EQ(rc, 0);
}

class FakeSystemProxy : public SystemProxy {
 public:
  int proxiesFor(const std::string& url, std::vector<std::string>& proxies) override {
    asked = url;
    if (answer.empty()) return CurlErrorMap::kSystemProxy;
    proxies = {answer};
    return 0;
  }
  int lookupPassword(const std::string& host, int port, const std::string& user,
                     std::string& out) override {
    lookedUp = host + ":" + std::to_string(port) + ":" + user;
    if (!password) return CurlErrorMap::kProxySecret;
    out = *password;
    return 0;
  }
  std::string answer;
  std::optional<std::string> password;
  std::string asked;
  std::string lookedUp;
};

TEST_F(TransmissionTest, SystemProxyModeUsesTheDesktopSettingsAndTheSecretStore) {
  LoopbackPeer peer;
  LoopbackConnectProxy proxy("desk", "pw");
  FakeSystemProxy system;
  settings_.setProxyFlg(ConnectSettings::kSystemProxy);
  auto tOwner = make(peer.origin());
  Transmission& t = *tOwner;
  t.setSystemProxy(&system);
  S_RESPONSE_HEADER_INFO response;
  std::string body;

  system.answer = "http://desk@127.0.0.1:" + std::to_string(proxy.port());
  system.password = "pw";
  ASSERT_EQ(get(t, "/r", response, body), 0);
  EXPECT_EQ(system.asked, peer.origin() + "/r");
  EXPECT_EQ(system.lookedUp, "127.0.0.1:" + std::to_string(proxy.port()) + ":desk");
  EXPECT_EQ(proxy.tunnelCount(), 1);

  system.password.reset();
  ErrorInfo info;
  EXPECT_EQ(get(t, "/r", response, body, &info), CurlErrorMap::kProxySecret);
  EXPECT_EQ(info.getFunc(), std::optional<std::string>("createReadStream"));

  system.answer = "direct://";
  ASSERT_EQ(get(t, "/r", response, body), 0);
  EXPECT_EQ(proxy.tunnelCount(), 1);

  system.answer = "";
  EXPECT_EQ(get(t, "/r", response, body), CurlErrorMap::kSystemProxy);
  system.answer = "wpad://nothing";
  EXPECT_EQ(get(t, "/r", response, body), CurlErrorMap::kSystemProxy);
}

TEST_F(TransmissionTest, UserAgentAndOsVersion) {
  Transmission t(&settings_, &client_);
  std::string agent;
  ASSERT_EQ(t.makeUserAgent(agent), 0);
  EXPECT_EQ(agent, kUserAgent);
  Transmission noClient(&settings_, nullptr);
  EXPECT_EQ(noClient.makeUserAgent(agent), Code::kBadArgument);

  const std::string path = dir_ + "/os-release";
  std::ofstream(path) << "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n";
  EXPECT_EQ(Transmission::readOsVersion(path), "12");
  std::ofstream(path) << "VERSION_ID=24.04\n";
  EXPECT_EQ(Transmission::readOsVersion(path), "24.04");
  std::ofstream(path) << "ID=arch\n";
  EXPECT_EQ(Transmission::readOsVersion(path), "");
  EXPECT_EQ(Transmission::readOsVersion(dir_ + "/none"), "");
}

TEST_F(TransmissionTest, ConnectAndDisconnectDoNothing) {
  Transmission t(&settings_, &client_);
  EXPECT_EQ(t.connect(nullptr), 0);
  EXPECT_EQ(t.connect("host", 443, nullptr), 0);
  EXPECT_EQ(t.disconnect(nullptr), 0);
}

}  // namespace

namespace {

struct CurlCase {
  CURLcode result;
  bool viaProxy;
  long connectCode;
  int expected;
};

class CurlErrorMapTable : public ::testing::TestWithParam<CurlCase> {};

TEST_P(CurlErrorMapTable, MapsEachKind) {
  EXPECT_EQ(CurlErrorMap::fromCurl(GetParam().result, GetParam().viaProxy, GetParam().connectCode),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CurlErrorMapTable,
    ::testing::Values(CurlCase{CURLE_OK, false, 0, 0},
                      CurlCase{CURLE_COULDNT_CONNECT, false, 0, CurlErrorMap::kConnect},
                      CurlCase{CURLE_COULDNT_CONNECT, true, 0, CurlErrorMap::kProxyConnect},
                      CurlCase{CURLE_RECV_ERROR, true, 407, CurlErrorMap::kProxyAuth},
                      CurlCase{CURLE_RECV_ERROR, true, 403, CurlErrorMap::kProxyTunnel},
                      CurlCase{CURLE_COULDNT_RESOLVE_PROXY, true, 0, CurlErrorMap::kResolveProxy},
                      CurlCase{CURLE_SSL_CONNECT_ERROR, false, 0, CurlErrorMap::kTlsHandshake},
                      CurlCase{CURLE_PEER_FAILED_VERIFICATION, false, 0, CurlErrorMap::kUntrusted},
                      CurlCase{CURLE_SEND_ERROR, false, 0, CurlErrorMap::kSend},
                      CurlCase{CURLE_RECV_ERROR, false, 0, CurlErrorMap::kReceive},
                      CurlCase{CURLE_READ_ERROR, false, 0, CurlErrorMap::kRequestBody},
                      CurlCase{CURLE_UNKNOWN_OPTION, false, 0, CurlErrorMap::kSetting},
                      CurlCase{CURLE_URL_MALFORMAT, false, 0, CurlErrorMap::kBuildRequest},
                      CurlCase{CURLE_TOO_MANY_REDIRECTS, false, 0, CurlErrorMap::kOther}));

TEST(CurlErrorMapTest, CodesAreDistinctCommunicationFailures) {
  const int codes[] = {
      CurlErrorMap::kOther,        CurlErrorMap::kProxyAuth,   CurlErrorMap::kResolveHost,
      CurlErrorMap::kResolveProxy, CurlErrorMap::kConnect,     CurlErrorMap::kTimeout,
      CurlErrorMap::kTlsHandshake, CurlErrorMap::kUntrusted,   CurlErrorMap::kCaFile,
      CurlErrorMap::kSend,         CurlErrorMap::kPartialBody, CurlErrorMap::kBuildRequest,
      CurlErrorMap::kNoHandle,     CurlErrorMap::kStart,       CurlErrorMap::kReceive,
      CurlErrorMap::kRequestBody,  CurlErrorMap::kStoreBody,   CurlErrorMap::kSetting,
      CurlErrorMap::kNoAnswer,     CurlErrorMap::kProxySecret, CurlErrorMap::kProxyConnect,
      CurlErrorMap::kSystemProxy,  CurlErrorMap::kProxyTunnel, CurlErrorMap::kMalformedAnswer};
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(codes[i], 1301 + i);
    EXPECT_TRUE(isCommunicationError(codes[i]));
  }
}

}  // namespace
