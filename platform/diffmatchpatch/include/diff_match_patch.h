#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QString>

#if defined(__GNUC__)
#define FVDIFFMATCHPATCH_EXPORT __attribute__((visibility("default")))
#else
#define FVDIFFMATCHPATCH_EXPORT
#endif

// Kind of one segment of a difference.
enum Operation { DELETE = 0, INSERT = 1, EQUAL = 2 };

// One segment of a difference: text only in the first text, only in the second, or in both.
struct FVDIFFMATCHPATCH_EXPORT Diff {
    Operation operation = EQUAL;
    QString text;

    Diff() = default;
    Diff(Operation op, const QString& t) : operation(op), text(t) {}
    bool operator==(const Diff& other) const { return operation == other.operation && text == other.text; }
    bool operator!=(const Diff& other) const { return !(*this == other); }
};

// Character difference of two texts (Myers' O(ND) algorithm in linear memory).
class FVDIFFMATCHPATCH_EXPORT diff_match_patch {
public:
    // Seconds one diff_main may spend; after it the rest is given coarser but still complete.
    // Zero or less means no limit.
    float Diff_Timeout = 1.0f;

    // The segments that turn text1 into text2: EQUAL and DELETE texts in order give text1, EQUAL and
    // INSERT texts give text2; no empty segment, no two neighbours of one kind, and where both texts
    // changed at one place the DELETE comes directly before the INSERT. Works on whole characters:
    // a surrogate pair is never split. `checklines` is accepted for callers and changes nothing.
    QList<Diff> diff_main(const QString& text1, const QString& text2, bool checklines = false) const;

    // As above, but gives up refining at `deadline` instead of after Diff_Timeout.
    QList<Diff> diff_main(const QString& text1, const QString& text2, bool checklines,
                          const QDeadlineTimer& deadline) const;
};
