/*
 * Maps a libcurl result code to a fixed English message by searching a table of code and text
 * pairs; any code missing from the table, including those between listed ones, gets a catch-all
 * text.
 */
#include "Utils/CurlErrorText.h"

namespace Utils {

namespace {

// One table row; the codes have gaps, so the table is searched rather than indexed.
struct CodeText {
    int code;
    const char* text;
};

// libcurl's result codes are part of its stable interface; the numbers are
// written here so that this library needs no libcurl header.
constexpr CodeText kTexts[] = {
    {0, "No error"},
    {1, "Unsupported protocol"},
    {2, "Failed initialization"},
    {3, "URL using bad/illegal format or missing URL"},
    {4, "A requested feature, protocol or option was not found built-in in this libcurl"},
    {5, "Couldn't resolve proxy name"},
    {6, "Couldn't resolve host name"},
    {7, "Couldn't connect to server"},
    {8, "Weird server reply"},
    {16, "Error in the HTTP2 framing layer"},
    {18, "Transferred a partial file"},
    {22, "HTTP response code said error"},
    {23, "Failed writing received data to disk/application"},
    {26, "Failed to open/read local data from file/application"},
    {27, "Out of memory"},
    {28, "Timeout was reached"},
    {33, "Requested range was not delivered by the server"},
    {35, "SSL connect error"},
    {36, "Couldn't resume download"},
    {37, "Couldn't read a file:// file"},
    {42, "Operation was aborted by an application callback"},
    {43, "A libcurl function was given a bad argument"},
    {45, "Failed binding local connection end"},
    {47, "Number of redirects hit maximum amount"},
    {48, "An unknown option was passed in to libcurl"},
    {52, "Server returned nothing (no headers, no data)"},
    {55, "Failed sending data to the peer"},
    {56, "Failure when receiving data from the peer"},
    {58, "Problem with the local SSL certificate"},
    {59, "Couldn't use specified SSL cipher"},
    {60, "SSL peer certificate or SSH remote key was not OK"},
    {61, "Unrecognized or bad HTTP Content or Transfer-Encoding"},
    {63, "Maximum file size exceeded"},
    {77, "Problem with the SSL CA cert (path? access rights?)"},
    {80, "Failed to shut down the SSL connection"},
    {83, "Issuer check against peer certificate failed"},
    {92, "Stream error in the HTTP/2 framing layer"},
    {97, "Proxy handshake error"},
    {98, "SSL Client Certificate required"},
    {99, "Unrecoverable error in select/poll"},
};

} // namespace

// Walks the table front to back and returns the first row whose code matches, so a code listed
// twice would give its first text: 42 gives the callback-abort text, 9 gives "Unknown error".
// Every text is a string literal, so the pointer stays valid for the whole run and must not be
// freed.
const char* CurlErrorText(int code)
{
    for (const CodeText& entry : kTexts) {
        if (entry.code == code) return entry.text;
    }
    return "Unknown error";
}

} // namespace Utils
