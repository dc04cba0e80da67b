#pragma once
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QVector>

// Colours XML in the compliance check's editor: tags, attribute names and values, and comments
// that may run over several lines (block state 1: the block ends inside a comment).
class XmlSyntaxHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    explicit XmlSyntaxHighlighter(QTextDocument* parent);

    struct HighlightingRule
    {
        QRegularExpression pattern;
        QTextCharFormat format;
    };

protected:
    void highlightBlock(const QString& text) override;

private:
    QVector<HighlightingRule> m_rules;
    QRegularExpression m_commentStart;
    QRegularExpression m_commentEnd;
    QTextCharFormat m_tagFormat;
    QTextCharFormat m_attributeFormat;
    QTextCharFormat m_valueFormat;
    QTextCharFormat m_commentFormat;
};
