/*
 * Translates a libcurl result into the 1301..1324 communication codes, first checking the proxy's
 * answer to CONNECT and only then the libcurl code itself.
 */
#include "serviceclient/CurlErrorMap.h"

int CurlErrorMap::fromCurl(CURLcode result, bool viaProxy, long connectCode) {
  // With a proxy, the proxy's answer outranks result: 407 gives 1302, and any other non-2xx status
  // such as 403 gives 1323, whatever libcurl reported. A status of 200, or 0 for no answer, falls
  // through to the switch.
  if (viaProxy && connectCode == 407) return kProxyAuth;
  if (viaProxy && connectCode != 0 && (connectCode < 200 || connectCode > 299)) {
    return kProxyTunnel;
  }
  switch (result) {
    case CURLE_OK:
      return 0;
    case CURLE_COULDNT_RESOLVE_HOST:
      return kResolveHost;
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kResolveProxy;
    case CURLE_COULDNT_CONNECT:
      // With a proxy and no CONNECT answer, the proxy itself could not be reached (1321); with no
      // proxy, the service could not be reached (1305).
      return viaProxy && connectCode == 0 ? kProxyConnect : kConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return kTimeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return kTlsHandshake;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
      return kUntrusted;
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      return kCaFile;
    case CURLE_SEND_ERROR:
      return kSend;
    case CURLE_PARTIAL_FILE:
      return kPartialBody;
    case CURLE_URL_MALFORMAT:
      return kBuildRequest;
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY:
      return kNoHandle;
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_INTERFACE_FAILED:
      return kStart;
    case CURLE_RECV_ERROR:
      return kReceive;
    case CURLE_READ_ERROR:
    case CURLE_SEND_FAIL_REWIND:
      return kRequestBody;
    case CURLE_WRITE_ERROR:
      return kStoreBody;
    case CURLE_UNKNOWN_OPTION:
    case CURLE_NOT_BUILT_IN:
      return kSetting;
    case CURLE_GOT_NOTHING:
      return kNoAnswer;
    case CURLE_PROXY:
      return kProxyTunnel;
    // Schemes are checked before a transfer starts; libcurl reports an answer without an HTTP
    // status line (HTTP/0.9) this way.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
      return kMalformedAnswer;
    // Every result not listed here maps to 1301.
    default:
      return kOther;
  }
}
