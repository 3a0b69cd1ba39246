// The HTTP session's cases against WinHTTP: the same raw peer, the same
// expectations as for libcurl, so the two platforms cannot drift apart.
#include "../platform/http_session_test.cpp"
