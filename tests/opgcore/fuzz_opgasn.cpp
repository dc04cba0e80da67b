// libFuzzer over the package core's DER reader: parse, walk every element, re-encode, free.
#include "OPGASN.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

// Recurses depth first from the root at depth 0; the depth limit bounds the recursion however
// deeply the input nests.
static void walk(OPGASNBlock* block, int depth)
{
    if (!block || depth > OPGASN_MAX_DEPTH + 2)
        return;
    int error = 0;
    OPGASNGetTime(block, &error);
    OPGASNBitString bits = {};
    if (OPGASNGetBitStringData(block, &bits))
        free(bits.data); // the copy is the caller's
    if (block->content && block->contentLength < 4096) {
        char name[256];
        long size = sizeof(name);
        OPGASNGetOIDName(block->content, long(block->contentLength), name, &size);
    }
    // No child count is asked for: the first index that yields null ends the loop, so an element
    // without children stops at i = 0.
    for (long i = 0;; ++i) {
        OPGASNBlock* child = OPGASNGetChild(block, i);
        if (!child)
            break;
        walk(child, depth + 1);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OPGASNBlock* root = OPGASNAddByData(nullptr, data, long(size));
    if (!root)
        return 0;
    walk(root, 0);
    if (OPGASNUpdate(root)) {
        const long length = OPGASNGetBlockLength(root);
        // The length sizes the buffer, so zero or negative values, which the cast would turn huge,
        // and anything from 16 MiB up skip the encoding.
        if (length > 0 && length < (1L << 24)) {
            std::vector<unsigned char> out(static_cast<size_t>(length));
            OPGASNBuildData(root, out.data(), length);
        }
    }
    OPGASNDeleteBlock(root);
    return 0;
}
