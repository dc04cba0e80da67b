// A converter library for the office window's local road: it "converts" by copying a PDF the test
// names, or fails with the code and message the test sets, and records what it was given.
#include <cstdio>
#include <cstring>
#include <string>

namespace {
std::string g_pdf;
int g_rc = 0;
std::string g_message;
std::string g_src, g_dst;
int g_releases = 0;
}

extern "C" {

// messageLen counts bytes, so the message may hold NULs or lack an ending one; a null message
// becomes empty. The records of the last run are cleared here as well.
__attribute__((visibility("default"))) void fake_setup(const char* pdf, int rc, const char* message, int messageLen)
{
    g_pdf = pdf ? pdf : "";
    g_rc = rc;
    g_message.assign(message ? message : "", message ? size_t(messageLen) : 0);
    g_src.clear();
    g_dst.clear();
    g_releases = 0;
}

// The pointer stays good only until the next fake_setup or conversion changes the string.
__attribute__((visibility("default"))) const char* fake_last_src() { return g_src.c_str(); }
__attribute__((visibility("default"))) const char* fake_last_dst() { return g_dst.c_str(); }
__attribute__((visibility("default"))) int fake_releases() { return g_releases; }

__attribute__((visibility("default"))) int convert_Wps2Pdf_convertFile(const char* src, const char* dst, const char*,
                                                                       const char*, int, int)
{
    // Recorded before the set code is looked at, so a conversion told to fail still shows its
    // paths.
    g_src = src;
    g_dst = dst;
    if (g_rc != 0)
        return g_rc;
    FILE* in = std::fopen(g_pdf.c_str(), "rb");
    FILE* out = std::fopen(dst, "wb");
    // When only the PDF is missing, dst has already been created and stays behind empty.
    if (!in || !out) {
        if (in)
            std::fclose(in);
        if (out)
            std::fclose(out);
        return 99;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
        std::fwrite(buf, 1, n, out);
    std::fclose(in);
    std::fclose(out);
    return 0;
}

__attribute__((visibility("default"))) void convert_Wps2Pdf_getErrorMessage(char* buffer, int)
{
    // A 2000-byte message is cut to 1023 bytes, and no ending NUL is added.
    std::memcpy(buffer, g_message.data(), g_message.size() < 1023 ? g_message.size() : 1023);
}

__attribute__((visibility("default"))) void convert_Wps2Pdf_releaseLibrary() { ++g_releases; }
}
