#pragma once

namespace Utils {

// What a libcurl result code means, for trace lines and error reports. The
// library is built without its own texts (they cost more than the few the
// installer can meet); codes outside this list read "Unknown error".
const char* CurlErrorText(int code);

} // namespace Utils
