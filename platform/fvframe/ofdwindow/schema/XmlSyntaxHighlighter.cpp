/*
 * Colours the text block by block in two passes: first the tag, attribute and value rules, then
 * comments over whatever those rules coloured. The block state carries an open comment into the
 * next block, so blocks depend on the one before them.
 */
#include "XmlSyntaxHighlighter.h"

XmlSyntaxHighlighter::XmlSyntaxHighlighter(QTextDocument* parent)
    : QSyntaxHighlighter(parent), m_commentStart(QStringLiteral("<!--")), m_commentEnd(QStringLiteral("-->"))
{
    m_tagFormat.setForeground(Qt::darkBlue);
    m_tagFormat.setFontWeight(QFont::Bold);
    m_attributeFormat.setForeground(Qt::darkGreen);
    m_valueFormat.setForeground(Qt::red);
    m_commentFormat.setForeground(Qt::lightGray);
    m_commentFormat.setFontItalic(true);
    m_rules.append({QRegularExpression(QStringLiteral("(<[a-zA-Z:]+\\b|<\\?[a-zA-Z:]+\\b|\\?>|>|/>|</[a-zA-Z:]+>)")),
                    m_tagFormat});
    m_rules.append({QRegularExpression(QStringLiteral("[a-zA-Z:]+=")), m_attributeFormat});
    m_rules.append({QRegularExpression(QStringLiteral("(\"[^\"]*\"|'[^']*')")), m_valueFormat});
}

void XmlSyntaxHighlighter::highlightBlock(const QString& text)
{
    // Rules run in the order they were added and later ones overwrite: in a="x>y" the ">" is first
    // coloured as a tag, then as part of the value.
    for (const HighlightingRule& rule : qAsConst(m_rules)) {
        auto it = rule.pattern.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            setFormat(m.capturedStart(), m.capturedLength(), rule.format);
        }
    }
    // Reset first, so that a block whose comment has been closed by an edit stops marking the next
    // one.
    setCurrentBlockState(0);
    int start = previousBlockState() == 1 ? 0 : text.indexOf(m_commentStart);
    while (start >= 0) {
        // Searched from the comment's own start, so "<!-->" is a whole comment.
        const QRegularExpressionMatch end = m_commentEnd.match(text, start);
        int length;
        if (!end.hasMatch()) {
            setCurrentBlockState(1);
            length = text.length() - start;
        } else {
            length = end.capturedStart() - start + end.capturedLength();
        }
        setFormat(start, length, m_commentFormat);
        // Goes on behind the comment just coloured, so several on one line are found.
        start = text.indexOf(m_commentStart, start + length);
    }
}
