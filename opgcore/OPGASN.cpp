/*
 * Reads, builds and writes ASN.1 elements as a tree of OPGASNBlock nodes. Bit 0x20 of the tag
 * decides the kind: a constructed block holds a linked list of children, a primitive one its own
 * copy of the content octets. OPGASNAddByData makes a tree from encoded octets, while the Add,
 * Append and Set functions build one by hand. OPGASNUpdate must run on the root after a change and
 * before OPGASNBuildData, which copies out the length octets as they stand. The remaining
 * functions convert content to and from times, bit strings and object identifiers.
 */
#include "OPGASN.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Longest time content accepted; the text buffer has one octet more for the terminator.
const size_t TimeTextSize = 48;
const int MaxOidOctets = 100;
const int MaxOidText = 99;
// A 64-bit number has at most 20 digits, so anything longer that passes the overflow test can only
// have leading zeros.
const int MaxArcDigits = 99;

OPGASNBlock* newBlock(unsigned char tag)
{
    // calloc leaves links, content and lengths at zero, so a new block is a valid empty element
    // that still needs OPGASNUpdate.
    OPGASNBlock* b = static_cast<OPGASNBlock*>(calloc(1, sizeof(OPGASNBlock)));
    if (b)
        b->tag = tag;
    return b;
}

bool isConstructed(const OPGASNBlock* b)
{
    return (b->tag & 0x20) != 0;
}

// Header size and content length of the element at data; false when malformed or
// truncated. Never reads beyond count octets.
bool readHeader(const unsigned char* data, long count, long* header, long long* content)
{
    if (!data || count < 2)
        return false;
    // Below 0x80 the octet is the length itself; 0x81 to 0x84 tell how many length octets follow.
    // The octets 0x82 0x01 0x00 after the tag give header 4 and content 256.
    const unsigned char first = data[1];
    if (first < 0x80) {
        *header = 2;
        *content = first;
    } else if (first == 0x80) {
        *header = 2;
        *content = 0;
    } else if (first <= 0x84) {
        const int n = first - 0x80;
        // The length octets must lie within count before the loop reads them.
        if (count < 2 + n)
            return false;
        unsigned long value = 0;
        for (int i = 0; i < n; ++i)
            value = (value << 8) | data[2 + i];
        // The four-octet form is a signed 32-bit number: 2^31 and more is refused.
        if (n == 4 && (value & 0x80000000UL))
            return false;
        *header = 2 + n;
        *content = static_cast<long long>(value);
    } else {
        return false;
    }
    // The content must fit as well. The sum is formed as long long, so it cannot overflow where
    // long has 32 bits.
    return *header + *content <= count;
}

// Counts the parent and its ancestors and stops one above the maximum, which is enough for parse
// to refuse. A null parent gives 0, so a root is parsed at depth 1.
int depthOf(const OPGASNBlock* parent)
{
    int depth = 0;
    for (const OPGASNBlock* b = parent; b && depth <= OPGASN_MAX_DEPTH; b = b->parent)
        ++depth;
    return depth;
}

// Parses one element and, through recursion, the children of a constructed one. Each block is
// linked to its parent as soon as it is made. A child that cannot be parsed ends the loop; the
// children read before it stay, and the block is still returned.
OPGASNBlock* parse(OPGASNBlock* parent, const unsigned char* data, long count, int depth)
{
    long header = 0;
    long long content = 0;
    if (!readHeader(data, count, &header, &content))
        return nullptr;
    if (depth > OPGASN_MAX_DEPTH)
        return nullptr;
    const unsigned char tag = data[0];
    if (tag & 0x20) {
        OPGASNBlock* block = OPGASNAddStruct(tag, parent);
        if (!block)
            return nullptr;
        long pos = header;
        const long end = header + long(content);
        while (pos < end) {
            if (!parse(block, data + pos, end - pos, depth + 1))
                break;
            // parse has just accepted the same octets, so the length is at least 2 and the loop
            // moves on.
            pos += OPGASNCalcBlockLength(data + pos, end - pos);
        }
        return block;
    }
    OPGASNBlock* block = OPGASNAddSample(tag, parent);
    if (!block)
        return nullptr;
    if (!OPGASNSetBlockData(block, data + header, long(content))) {
        // With a parent the block already stands in its child list, and freeing it here would
        // leave a dangling link. Only a block without a parent is freed.
        if (!parent)
            OPGASNDeleteBlock(block);
        return nullptr;
    }
    return block;
}

// Writes at most room octets; false when the element does not fit.
bool write(const OPGASNBlock* b, unsigned char* out, unsigned long long room, unsigned long long* used)
{
    const unsigned long long head = 1ULL + b->lengthOctetCount;
    if (room < head)
        return false;
    out[0] = b->tag;
    memcpy(out + 1, b->lengthOctets, b->lengthOctetCount);
    unsigned long long pos = head;
    if (!isConstructed(b)) {
        // Compared as a difference, since pos never exceeds room, while a sum of pos and the
        // content length could wrap around.
        if (room - pos < b->contentLength)
            return false;
        if (b->contentLength)
            memcpy(out + pos, b->content, size_t(b->contentLength));
        pos += b->contentLength;
    } else {
        for (const OPGASNChild* l = b->firstChild; l; l = l->next) {
            unsigned long long n = 0;
            // The child gets only the room that is left, so the limit holds at every level.
            if (!write(l->block, out + pos, room - pos, &n))
                return false;
            pos += n;
        }
    }
    *used = pos;
    return true;
}

int digitValue(char c)
{
    return (c >= '0' && c <= '9') ? c - '0' : -1;
}

bool leapYear(long long y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Appends v in base 128, most significant group first.
bool putBase128(unsigned long long v, unsigned char* out, int* n)
{
    // Ten groups of 7 bits are enough for 64 bits.
    unsigned char groups[10];
    int g = 0;
    // Runs at least once, so that 0 is written as one octet.
    do {
        groups[g++] = static_cast<unsigned char>(v & 0x7f);
        v >>= 7;
    } while (v);
    if (*n + g > MaxOidOctets)
        return false;
    while (g > 0) {
        --g;
        // All octets but the last carry the high bit. 300 is split into 0x2C and 0x02 and written
        // as 0x82 0x2C.
        out[(*n)++] = static_cast<unsigned char>(groups[g] | (g ? 0x80 : 0));
    }
    return true;
}

}

extern "C" {

// Length of the whole element with its header. 0 means malformed or cut off and cannot be mistaken
// for a length, as a header alone has two octets.
long OPGASNCalcBlockLength(const unsigned char* data, long count)
{
    long header = 0;
    long long content = 0;
    if (!readHeader(data, count, &header, &content))
        return 0;
    return header + long(content);
}

OPGASNBlock* OPGASNAddByData(OPGASNBlock* parent, const unsigned char* data, long count)
{
    if (parent && !isConstructed(parent))
        return nullptr;
    return parse(parent, data, count, depthOf(parent) + 1);
}

// Number of octets the length field takes for n content octets: 1 for 127, 2 for 200 (0x81 0xC8).
long OPGASNCalcLengthBytes(unsigned long long n)
{
    if (n < 128)
        return 1;
    if (n < 256)
        return 2;
    if (n < 65536)
        return 3;
    if (n < 16777216)
        return 4;
    return 5;
}

long OPGASNUpdate(OPGASNBlock* block)
{
    if (!block)
        return 0;
    unsigned long long content = 0;
    if (isConstructed(block)) {
        for (OPGASNChild* l = block->firstChild; l; l = l->next) {
            // Children go first, because the parent's content is the sum of their finished total
            // lengths.
            OPGASNUpdate(l->block);
            content += l->block->totalLength;
        }
    } else {
        content = block->contentLength;
    }
    const long count = OPGASNCalcLengthBytes(content);
    memset(block->lengthOctets, 0, sizeof(block->lengthOctets));
    if (count == 1) {
        block->lengthOctets[0] = static_cast<unsigned char>(content);
    } else {
        // For a content of 300 octets count is 3: the first octet is 0x82, then the loop shifts by
        // 8 and by 0 and stores 0x01 and 0x2C.
        block->lengthOctets[0] = static_cast<unsigned char>(0x80 + count - 1);
        for (long i = 1; i < count; ++i)
            block->lengthOctets[i] = static_cast<unsigned char>(content >> (8 * (count - 1 - i)));
    }
    block->lengthOctetCount = static_cast<unsigned char>(count);
    block->totalLength = 1 + count + content;
    return 1;
}

// Returns 1 for success, not the number of octets; OPGASNGetBlockLength gives that size and so the
// capacity to provide.
long OPGASNBuildData(OPGASNBlock* block, unsigned char* out, long capacity)
{
    if (!block || !out || capacity < 0 || static_cast<unsigned long long>(capacity) < block->totalLength)
        return 0;
    // Bounded by the capacity also when the lengths are stale.
    unsigned long long used = 0;
    return write(block, out, static_cast<unsigned long long>(capacity), &used) ? 1 : 0;
}

long OPGASNGetBlockLength(OPGASNBlock* block)
{
    return block ? long(block->totalLength) : 0;
}

// Adds up the content of the primitive blocks below, without tags and length fields, so for a
// constructed block it is less than its encoded content.
long OPGASNGetDataLength(OPGASNBlock* block)
{
    if (!block)
        return 0;
    if (!isConstructed(block))
        return long(block->contentLength);
    long sum = 0;
    for (OPGASNChild* l = block->firstChild; l; l = l->next)
        sum += OPGASNGetDataLength(l->block);
    return sum;
}

OPGASNBlock* OPGASNAddStruct(unsigned char tag, OPGASNBlock* parent)
{
    if (!(tag & 0x20) || (parent && !isConstructed(parent)))
        return nullptr;
    OPGASNBlock* b = newBlock(tag);
    if (!b)
        return nullptr;
    b->tag = tag;
    b->parent = parent;
    if (parent && !OPGASNAppendChild(parent, b)) {
        // A plain free is enough: the new block has neither content nor children yet.
        free(b);
        return nullptr;
    }
    return b;
}

OPGASNBlock* OPGASNAddSample(unsigned char tag, OPGASNBlock* parent)
{
    if ((tag & 0x20) || (parent && !isConstructed(parent)))
        return nullptr;
    OPGASNBlock* b = newBlock(tag);
    if (!b)
        return nullptr;
    b->tag = tag;
    if (parent && !OPGASNAppendChild(parent, b)) {
        free(b);
        return nullptr;
    }
    return b;
}

// On success the parent takes over the child and deletes it with itself, so a block must not be
// appended twice or to two parents. The lengths of the parent stay old until OPGASNUpdate runs.
long OPGASNAppendChild(OPGASNBlock* parent, OPGASNBlock* child)
{
    if (!parent || !child || !isConstructed(parent))
        return 0;
    OPGASNChild* link = static_cast<OPGASNChild*>(calloc(1, sizeof(OPGASNChild)));
    if (!link)
        return 0;
    link->block = child;
    // lastChild saves a walk through the list and keeps the children in the order in which they
    // were added.
    if (parent->lastChild)
        parent->lastChild->next = link;
    else
        parent->firstChild = link;
    parent->lastChild = link;
    return 1;
}

long OPGASNSetBlockData(OPGASNBlock* block, const unsigned char* data, long count)
{
    if (!block || isConstructed(block) || count < 0)
        return 0;
    unsigned char* copy = nullptr;
    if (data && count > 0) {
        // The copy is made before the old content is freed: a failed allocation leaves the block
        // unchanged, and data may even point into the old content.
        copy = static_cast<unsigned char*>(malloc(size_t(count)));
        if (!copy)
            return 0;
        memcpy(copy, data, size_t(count));
    }
    free(block->content);
    block->content = copy;
    // Null data or a count of 0 empties the block and still counts as success.
    block->contentLength = copy ? static_cast<unsigned long long>(count) : 0;
    return 1;
}

OPGASNBlock* OPGASNGetChild(OPGASNBlock* block, long index)
{
    if (!block || index < 0 || !isConstructed(block))
        return nullptr;
    OPGASNChild* l = block->firstChild;
    for (long i = 0; l && i < index; ++i)
        l = l->next;
    return l ? l->block : nullptr;
}

// Takes the child out and frees its whole subtree, so pointers into it become invalid. An index
// past the end returns 0 and changes nothing.
long OPGASNRemoveChild(OPGASNBlock* block, long index)
{
    if (!block || index < 0 || !isConstructed(block))
        return 0;
    OPGASNChild* prev = nullptr;
    OPGASNChild* l = block->firstChild;
    for (long i = 0; l && i < index; ++i) {
        prev = l;
        l = l->next;
    }
    if (!l)
        return 0;
    if (prev)
        prev->next = l->next;
    else
        block->firstChild = l->next;
    // Without this the next append would write through a freed link. Removing the only child sets
    // both ends to null.
    if (block->lastChild == l)
        block->lastChild = prev;
    OPGASNDeleteBlock(l->block);
    free(l);
    return 1;
}

// Frees the block with everything below it but does not unlink it from a parent; a block that
// stands in a tree must go through OPGASNRemoveChild.
void OPGASNDeleteBlock(OPGASNBlock* block)
{
    if (!block)
        return;
    OPGASNChild* l = block->firstChild;
    while (l) {
        OPGASNChild* next = l->next;
        OPGASNDeleteBlock(l->block);
        free(l);
        l = next;
    }
    free(block->content);
    free(block);
}

// Reads exactly the given number of digits and moves the cursor past them. error is set but not
// cleared, so several calls can share one flag that is tested once at the end. The terminator is
// no digit, so reading stops at the end of the text.
long mypint(const char** cursor, int digits, int minimum, int maximum, int* error)
{
    long value = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = digitValue(**cursor);
        if (d < 0) {
            *error = 1;
            return 0;
        }
        value = value * 10 + d;
        ++*cursor;
    }
    if (value < minimum || value > maximum)
        *error = 1;
    return value;
}

// Converts a UTCTime (tag 23) or GeneralizedTime (tag 24) to seconds since 1970. error becomes 1
// for text that is no accepted time and 2 for a result that cannot be returned; as 0 is also a
// real time, callers have to look at error. It may be null.
time_t OPGASNGetTime(OPGASNBlock* block, int* error)
{
    int local = 0;
    int* err = error ? error : &local;
    if (!block || (block->tag != 23 && block->tag != 24)) {
        *err = 1;
        return 0;
    }
    // Longer texts are no valid time; refused rather than cut.
    if (block->contentLength > TimeTextSize) {
        *err = 1;
        return 0;
    }
    char text[TimeTextSize + 1];
    memset(text, 0, sizeof(text));
    if (block->contentLength)
        memcpy(text, block->content, size_t(block->contentLength));
    // A zero inside the content would end the text early: that is no valid time either.
    if (strlen(text) != block->contentLength) {
        *err = 1;
        return 0;
    }
    *err = 0;
    const bool generalized = block->tag == 24;
    const char* p = text;
    long long year;
    if (generalized) {
        year = mypint(&p, 4, 0, 9999, err);
    } else {
        year = mypint(&p, 2, 0, 99, err);
        // Two-digit years are split at 50: 49 becomes 2049 and 50 becomes 1950.
        year += year < 50 ? 2000 : 1900;
    }
    const long long month = mypint(&p, 2, 1, 12, err);
    const long long day = mypint(&p, 2, 1, 31, err);
    const long long hour = mypint(&p, 2, 0, 23, err);
    const long long minute = mypint(&p, 2, 0, 59, err);
    long long second = 0;
    // Seconds may be missing; they are read only when another digit follows the minutes.
    if (*err == 0 && digitValue(*p) >= 0)
        second = mypint(&p, 2, 0, 59, err);
    if (*err) {
        *err = 1;
        return 0;
    }
    long long offset = 0;
    if (generalized) {
        // Fractions of a second are skipped, not rounded: 05.9 counts as 5.
        while (*p == ',' || *p == '.' || digitValue(*p) >= 0)
            ++p;
        if (*p == 0) {
            // Without a zone the text is taken as local time, which mktime converts with the zone
            // of the system.
            struct tm t;
            memset(&t, 0, sizeof(t));
            t.tm_year = int(year - 1900);
            t.tm_mon = int(month - 1);
            t.tm_mday = int(day);
            t.tm_hour = int(hour);
            t.tm_min = int(minute);
            t.tm_sec = int(second);
            // A negative value lets mktime find out whether daylight saving time applies.
            t.tm_isdst = -1;
            const time_t r = mktime(&t);
            if (r == time_t(-1)) {
                *err = 2;
                return 0;
            }
            return r;
        }
    }
    if (*p == 'Z') {
        ++p;
    } else if (*p == '+' || *p == '-') {
        const bool negative = *p == '-';
        ++p;
        const long long h = mypint(&p, 2, 0, 12, err);
        const long long m = mypint(&p, 2, 0, 59, err);
        if (*err) {
            *err = 1;
            return 0;
        }
        offset = h * 60 + m;
        if (negative)
            offset = -offset;
    } else {
        *err = 1;
        return 0;
    }
    if (*p != 0) {
        *err = 1;
        return 0;
    }
    static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The offset, in minutes, is subtracted to reach UTC: 12:00+0200 has offset 120 and gives
    // 10:00. The sum starts within the month; whole months and years are added below.
    long long sum = (day - 1) * 86400 + hour * 3600 + (minute - offset) * 60 + second;
    for (int m = 1; m < month; ++m)
        sum += 86400LL * ((m == 2 && leapYear(year)) ? 29 : monthDays[m - 1]);
    // Whole years count as 365 days here; the branches below correct for leap days.
    sum += (year - 1970) * 31536000LL;
    if (year >= 1970) {
        // Counts the leap years before this one: 1972 gives 0 and 1973 gives 1. The leap day of
        // the year itself was added with the months. The loop then takes back century years such
        // as 2100, but not 2400.
        sum += ((year - 1969) / 4) * 86400LL;
        for (long long c = 2100; c < year; c += 100) {
            if (c % 400 != 0)
                sum -= 86400;
        }
        if (sum < 0) {
            *err = 2;
            return 0;
        }
    } else {
        // Counts back from 1970: 1969 gives 0 and 1968 gives 1, since the leap day of 1968 lies
        // between its start and 1970. The loop starts at the first century year not before this
        // one and adds back those that had no leap day, such as 1900.
        sum -= ((1972 - year) / 4) * 86400LL;
        for (long long c = ((year + 99) / 100) * 100; c <= 1900; c += 100) {
            if (c % 400 != 0)
                sum += 86400;
        }
        if (sum >= 0) {
            *err = 2;
            return 0;
        }
    }
    // Matters only where time_t has 32 bits; there the sum must fit before the cast.
    if (sizeof(time_t) < 8 && (sum > 0x7fffffffLL || sum < -0x7fffffffLL - 1)) {
        *err = 2;
        return 0;
    }
    return time_t(sum);
}

long OPGASNGetBitStringData(OPGASNBlock* block, OPGASNBitString* bits)
{
    // Empty content has no unused-bits octet: no BIT STRING.
    if (!block || !bits || block->tag != 3 || block->contentLength == 0 || !block->content)
        return 0;
    // The first content octet tells the number of unused bits; the data follows it.
    const unsigned long long n = block->contentLength - 1;
    unsigned char* copy = nullptr;
    // Content of just that one octet is an empty bit string: success with length 0 and null data.
    // Otherwise the caller owns the copy and releases it with free.
    if (n) {
        copy = static_cast<unsigned char*>(malloc(size_t(n)));
        if (!copy)
            return 0;
        memcpy(copy, block->content + 1, size_t(n));
    }
    // bits is filled only after the allocation succeeded, so a failed call leaves it untouched.
    bits->unusedBits = block->content[0];
    bits->length = n;
    bits->data = copy;
    return 1;
}

long OPGASNSetBitStringData(OPGASNBlock* block, const unsigned char* data, unsigned long long length,
                            unsigned char unusedBits)
{
    // The upper limit leaves room for the extra octet: length + 1 still fits a signed 32-bit long.
    if (!block || block->tag != 3 || (length && !data) || length > 0x7ffffffeULL)
        return 0;
    unsigned char* buf = static_cast<unsigned char*>(malloc(size_t(length + 1)));
    if (!buf)
        return 0;
    buf[0] = unusedBits;
    if (length)
        memcpy(buf + 1, data, size_t(length));
    const long r = OPGASNSetBlockData(block, buf, long(length + 1));
    // The block made its own copy, so the buffer is freed on success and on failure alike.
    free(buf);
    return r;
}

long OPGASNSetBitStringDataEx(OPGASNBlock* block, const OPGASNBitString* bits)
{
    if (!bits)
        return 0;
    return OPGASNSetBitStringData(block, bits->data, bits->length, bits->unusedBits);
}

// Encodes dotted text as object identifier content. size holds the room in out on entry and the
// octets used on success; out is written only then. For 1.2.840 the first two arcs give 40 + 2 =
// 0x2A and 840 gives 0x86 0x48.
long OPGASNGetOIDData(const char* text, unsigned char* out, long* size)
{
    if (!text || !out || !size)
        return 0;
    unsigned char octets[MaxOidOctets];
    int n = 0;
    int arc = 0;
    unsigned long long first = 0;
    const char* p = text;
    for (;;) {
        unsigned long long value = 0;
        int digits = 0;
        while (digitValue(*p) >= 0) {
            const unsigned long long d = static_cast<unsigned long long>(digitValue(*p));
            // Tested before the multiplication, so value * 10 + d cannot overflow.
            if (++digits > MaxArcDigits || value > (~0ULL - d) / 10)
                return 0;
            value = value * 10 + d;
            ++p;
        }
        if (*p != '.' && *p != 0)
            return 0;
        if (arc == 0) {
            first = value;
        } else if (arc == 1) {
            // One octet holds the first two arcs; more does not fit that form.
            if (first > 2 || first * 40 + value >= 128)
                return 0;
            octets[n++] = static_cast<unsigned char>(first * 40 + value);
        } else if (!putBase128(value, octets, &n)) {
            return 0;
        }
        ++arc;
        if (*p == 0)
            break;
        ++p;
    }
    // An identifier needs at least two arcs, as they share the first octet.
    if (arc < 2 || *size < n)
        return 0;
    memcpy(out, octets, size_t(n));
    *size = n;
    return 1;
}

// Turns object identifier content back into dotted text. size holds the room in out with the
// terminator on entry, and the text length without it on success.
long OPGASNGetOIDName(const unsigned char* content, long count, char* out, long* size)
{
    if (!content || count < 2 || !size || !out)
        return 0;
    const unsigned char o = content[0];
    if (o & 0x80)
        return 0;
    // Undoes first * 40 + second: 0x2A is 42 and gives 1.2, while 85 gives 2.5.
    const unsigned first = o < 40 ? 0 : (o < 80 ? 1 : 2);
    char text[MaxOidText + 1];
    int len = snprintf(text, sizeof(text), "%u.%u", first, o - 40 * first);
    long i = 1;
    while (i < count) {
        unsigned long long value = 0;
        bool done = false;
        while (i < count) {
            const unsigned char c = content[i++];
            if (value >> 57)
                return 0; // would overflow 64 bits
            value = (value << 7) | (c & 0x7f);
            // A clear high bit marks the last octet of an arc; 0x86 0x48 gives 6 * 128 + 72 = 840.
            if (!(c & 0x80)) {
                done = true;
                break;
            }
        }
        if (!done)
            return 0; // cut off by the end of the content
        char arcText[24];
        const int a = snprintf(arcText, sizeof(arcText), ".%llu", value);
        // Tested before the copy, so text keeps room for its terminator.
        if (len + a > MaxOidText)
            return 0;
        memcpy(text + len, arcText, size_t(a) + 1);
        len += a;
    }
    // Room for the terminator too.
    if (*size < len + 1)
        return 0;
    memcpy(out, text, size_t(len) + 1);
    *size = len;
    return 1;
}

}
