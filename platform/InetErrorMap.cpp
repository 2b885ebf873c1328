/*
 * Translates libcurl failure codes into the WinINet last-error codes the HTTP layer reports. One
 * constant table pairs each libcurl code with its WinINet counterpart, and each row is tagged by
 * whether the code came from a transfer or from URL parsing. A linear search finds the row that
 * matches both the tag and the code. The two public functions differ only in which tag they search
 * and which code they fall back on when no row matches.
 */
#include "platform/InetErrorMap.h"

#include "platform/InetDefs.h"

#include <curl/curl.h>

namespace platform {
namespace {

// Transfer codes (CURLcode) and URL parse codes (CURLUcode) are separate enumerations that both
// count up from small integers, so one number can appear in each. Tagging every row with its
// source keeps a URL code from picking up the transfer row of the same number.
enum class Source { Transfer, Url };

struct Mapping {
    Source source;
    // Held as an int so that one field can hold a value of either enumeration.
    int curlCode;
    std::uint32_t error;
};

// Every libcurl failure a HTTP(S) GET can meet, with the code WinINet gives for
// the same cause. Failures not listed are internal errors.
constexpr Mapping kMappings[] = {
    // Transfers.
    {Source::Transfer, CURLE_UNSUPPORTED_PROTOCOL, ERROR_HTTP_INVALID_SERVER_RESPONSE}, // HTTP/0.9
    {Source::Transfer, CURLE_FAILED_INIT, ERROR_INTERNET_INTERNAL_ERROR},
    {Source::Transfer, CURLE_URL_MALFORMAT, ERROR_INTERNET_INVALID_URL},
    {Source::Transfer, CURLE_NOT_BUILT_IN, ERROR_INTERNET_UNRECOGNIZED_SCHEME},
    {Source::Transfer, CURLE_COULDNT_RESOLVE_PROXY, ERROR_INTERNET_NAME_NOT_RESOLVED},
    {Source::Transfer, CURLE_COULDNT_RESOLVE_HOST, ERROR_INTERNET_NAME_NOT_RESOLVED},
    {Source::Transfer, CURLE_COULDNT_CONNECT, ERROR_INTERNET_CANNOT_CONNECT},
    {Source::Transfer, CURLE_WEIRD_SERVER_REPLY, ERROR_HTTP_INVALID_SERVER_RESPONSE},
    {Source::Transfer, CURLE_HTTP2, ERROR_HTTP_INVALID_SERVER_RESPONSE},
    {Source::Transfer, CURLE_PARTIAL_FILE, ERROR_INTERNET_CONNECTION_RESET},
    {Source::Transfer, CURLE_OUT_OF_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
    {Source::Transfer, CURLE_OPERATION_TIMEDOUT, ERROR_INTERNET_TIMEOUT},
    {Source::Transfer, CURLE_SSL_CONNECT_ERROR, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {Source::Transfer, CURLE_ABORTED_BY_CALLBACK, ERROR_INTERNET_OPERATION_CANCELLED},
    {Source::Transfer, CURLE_TOO_MANY_REDIRECTS, ERROR_HTTP_REDIRECT_FAILED},
    {Source::Transfer, CURLE_GOT_NOTHING, ERROR_HTTP_INVALID_SERVER_RESPONSE},
    {Source::Transfer, CURLE_SSL_ENGINE_NOTFOUND, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {Source::Transfer, CURLE_SSL_ENGINE_SETFAILED, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {Source::Transfer, CURLE_SEND_ERROR, ERROR_INTERNET_CONNECTION_RESET},
    {Source::Transfer, CURLE_RECV_ERROR, ERROR_INTERNET_CONNECTION_RESET},
    {Source::Transfer, CURLE_SSL_CERTPROBLEM, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {Source::Transfer, CURLE_SSL_CIPHER, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {Source::Transfer, CURLE_PEER_FAILED_VERIFICATION, ERROR_INTERNET_INVALID_CA},
    {Source::Transfer, CURLE_BAD_CONTENT_ENCODING, ERROR_INTERNET_DECODING_FAILED},
    {Source::Transfer, CURLE_SSL_ENGINE_INITFAILED, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {Source::Transfer, CURLE_SSL_CACERT_BADFILE, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {Source::Transfer, CURLE_SSL_SHUTDOWN_FAILED, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {Source::Transfer, CURLE_AGAIN, ERROR_INTERNET_TIMEOUT},
    {Source::Transfer, CURLE_SSL_CRL_BADFILE, ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
    {Source::Transfer, CURLE_SSL_ISSUER_ERROR, ERROR_INTERNET_INVALID_CA},
    {Source::Transfer, CURLE_SSL_PINNEDPUBKEYNOTMATCH, ERROR_INTERNET_INVALID_CA},
    {Source::Transfer, CURLE_SSL_INVALIDCERTSTATUS, ERROR_INTERNET_INVALID_CA},
    {Source::Transfer, CURLE_HTTP2_STREAM, ERROR_INTERNET_CONNECTION_RESET},
    {Source::Transfer, CURLE_PROXY, ERROR_INTERNET_CANNOT_CONNECT},
    {Source::Transfer, CURLE_SSL_CLIENTCERT, ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED},
    // URL parsing.
    {Source::Url, CURLUE_OUT_OF_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
    {Source::Url, CURLUE_UNSUPPORTED_SCHEME, ERROR_INTERNET_UNRECOGNIZED_SCHEME},
    {Source::Url, CURLUE_NO_SCHEME, ERROR_INTERNET_UNRECOGNIZED_SCHEME},
    {Source::Url, CURLUE_BAD_SCHEME, ERROR_INTERNET_UNRECOGNIZED_SCHEME},
};

// Scans the rows in order and returns the error of the first row that matches both source and
// code. No pair appears twice, so the order of the rows does not change the result. With no match
// it returns `otherwise`.
std::uint32_t Find(Source source, int code, std::uint32_t otherwise) {
    for (const Mapping& m : kMappings) {
        if (m.source == source && m.curlCode == code) {
            return m.error;
        }
    }
    return otherwise;
}

} // namespace

// Transfer codes without a row become ERROR_INTERNET_INTERNAL_ERROR, and CURLE_OK is one of them.
// Example: CURLE_RECV_ERROR gives ERROR_INTERNET_CONNECTION_RESET (12031), while a code missing
// from the table gives 12004.
std::uint32_t InetErrorFromTransfer(int curlCode) {
    return Find(Source::Transfer, curlCode, ERROR_INTERNET_INTERNAL_ERROR);
}

// URL parse codes without a row fall back to ERROR_INTERNET_INVALID_URL rather than an internal
// error, so a parse failure such as a bad port reads as an invalid URL. Only scheme problems and
// running out of memory get codes of their own.
std::uint32_t InetErrorFromUrl(int curlUrlCode) {
    return Find(Source::Url, curlUrlCode, ERROR_INTERNET_INVALID_URL);
}

} // namespace platform
