// Stands in for libcurl.so.4 in the libcurl loading test: a library of that
// name that has none of libcurl's functions.
extern "C" int tavro_curl_stub() {
    return 0;
}
