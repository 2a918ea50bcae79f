#pragma once
#include <curl/curl.h>

// Communication failures 1301..1324: each code names one kind of failure, so that a log line
// or a support report says what went wrong without the libcurl text.
//
//   1301 any other failure of the transfer library
//   1302 the proxy asks for authentication (an answer or a tunnel refused with 407)
//   1303 the service's host name cannot be resolved
//   1304 the proxy's host name cannot be resolved
//   1305 no connection to the service (refused, unreachable)
//   1306 nothing sent or received for the read timeout (connecting included)
//   1307 the TLS handshake failed (protocol older than TLS 1.2, no common cipher, ...)
//   1308 the service's certificate is not trusted or does not name its host
//   1309 the extra certificate authorities (ca_file) or the system's cannot be read
//   1310 sending the request failed
//   1311 the connection closed before the whole answer body arrived
//   1312 the request cannot be built (bad address, a scheme other than https)
//   1313 no transfer handle can be had
//   1314 the transfer cannot be started
//   1315 receiving the answer failed
//   1316 the request body cannot be supplied
//   1317 the answer body cannot be stored
//   1318 a transfer setting (proxy, TLS level, timeout) is refused
//   1319 the connection closed without any answer
//   1320 the password of the system's proxy cannot be found in the secret store
//   1321 no connection to the proxy
//   1322 the system's proxy settings cannot be read, or name an unusable proxy
//   1323 the proxy refused the tunnel to the service (other than 407)
//   1324 the answer is not well-formed HTTP
class CurlErrorMap {
 public:
  static constexpr int kOther = 1301;
  static constexpr int kProxyAuth = 1302;
  static constexpr int kResolveHost = 1303;
  static constexpr int kResolveProxy = 1304;
  static constexpr int kConnect = 1305;
  static constexpr int kTimeout = 1306;
  static constexpr int kTlsHandshake = 1307;
  static constexpr int kUntrusted = 1308;
  static constexpr int kCaFile = 1309;
  static constexpr int kSend = 1310;
  static constexpr int kPartialBody = 1311;
  static constexpr int kBuildRequest = 1312;
  static constexpr int kNoHandle = 1313;
  static constexpr int kStart = 1314;
  static constexpr int kReceive = 1315;
  static constexpr int kRequestBody = 1316;
  static constexpr int kStoreBody = 1317;
  static constexpr int kSetting = 1318;
  static constexpr int kNoAnswer = 1319;
  static constexpr int kProxySecret = 1320;
  static constexpr int kProxyConnect = 1321;
  static constexpr int kSystemProxy = 1322;
  static constexpr int kProxyTunnel = 1323;
  static constexpr int kMalformedAnswer = 1324;

  // The code for a failed transfer. `viaProxy`: a proxy was in use. `connectCode`: the HTTP
  // status of the proxy's answer to CONNECT, 0 when there was none.
  static int fromCurl(CURLcode result, bool viaProxy, long connectCode);

  // False for the failures that trying again cannot mend (an untrusted certificate,
  // unreadable authorities): the operations say them at once instead of retrying.
  static bool passing(int code) { return code != kUntrusted && code != kCaFile; }
};
