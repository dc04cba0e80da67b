// PDF converted into OFD looks and reads as the PDF did: every page against poppler's own
// rendering and text, the outline, links and document information, the file size of text
// documents and the suite's compliance check, for made fixtures, office documents and the samples.
#include "FVDocComplianceCheck_Ofd.h"
#include "FVDocAnnotManager.h"
#include "FVDocManager.h"
#include "FVDocument.h"
#include "convertfixtures.h"
#include "fvdocopen.h"
#include "samples.h"

#include <fixdoc/fixdocument.h>
#include <fixdoc/packageparts.h>
#include <fixdoc/pageobject.h>
#include <poppler-qt5.h>

#include <QDir>
#include <QBuffer>
#include <QFontDatabase>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlSchema>
#include <QXmlSchemaValidator>
#include <QtTest>
#include <hb-subset.h>

using fixdoc::Document;

namespace {

// Both renderers work from this value: pdftoppm gets it as its -r argument, while our render()
// takes a scale over 96 pixels per inch, here 150 / 96 = 1.5625. An A4 page comes to about 1240 x
// 1754 pixels.
const double kDpi = 150;

// Runs a tool and gives its standard output as UTF-8. A tool that does not start, runs past the
// timeout or ends with a non-zero code gives an empty string, which looks the same as a tool that
// printed nothing, so callers must guard against two empty texts comparing equal.
QString run(const QString& program, const QStringList& args, int timeoutMs = 120000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Dropping white space altogether lets texts compare by their characters, whatever spaces, line
// ends or columns a reader puts between them. It also takes out the form feed that pdftotext
// writes at the end of a page.
QString squeezed(QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s+"))); }

// A character with its code point, so that look-alikes show what they are.
QString described(const QString& s, int i)
{
    // The index is one past the end when one text is the beginning of the other.
    if (i >= s.size())
        return QStringLiteral("(end)");
    // A character outside the basic plane takes two UTF-16 units and is joined into one code point
    // here. When two texts share the first unit and part at the second, the index stands on the
    // low half, and that half is shown by itself.
    const uint u = s[i].isHighSurrogate() && i + 1 < s.size() ? QChar::surrogateToUcs4(s[i], s[i + 1]) : s[i].unicode();
    return QStringLiteral("U+%1 \"%2\"")
        .arg(QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0')), QString::fromUcs4(&u, 1));
}

// Where two texts part, the two characters there and a little of each around it; empty when equal.
QString firstDifference(const QString& ours, const QString& theirs)
{
    // Counts UTF-16 units, so the position reported is an index into the strings as they were
    // passed in, after any squeezing or joining by the caller.
    int i = 0;
    while (i < ours.size() && i < theirs.size() && ours[i] == theirs[i])
        ++i;
    // Both texts must have ended here. If just one has, they differ in length, and the longer
    // one's next character is set against "(end)".
    if (i == ours.size() && i == theirs.size())
        return QString();
    // Up to this index the two texts are the same, so one start serves both. A difference at 30
    // shows units 18 to 57 of each text: twelve before it and the rest from it onwards.
    const int from = qMax(0, i - 12);
    return QStringLiteral("at %1: ours %2, source %3; ours \"%4\", source \"%5\"")
        .arg(i)
        .arg(described(ours, i), described(theirs, i), ours.mid(from, 40), theirs.mid(from, 40));
}

// Percent of a page's pixels that may differ from poppler's.
const double kPageShare = 3.0;

// Levels per channel within which two pixels count as alike.
const int kLevels = 64;

// The three channels are judged one by one, and one channel too far apart is enough to fail. Grey
// 100 and grey 164 are alike, grey 100 and grey 165 are not, so the softer edges of another
// antialiasing pass while a changed colour does not.
bool alike(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= kLevels && qAbs(qGreen(a) - qGreen(b)) <= kLevels
           && qAbs(qBlue(a) - qBlue(b)) <= kLevels;
}

// Whether no pixel of `other` within one pixel of (x, y) is alike the pixel of `image` there.
bool unmatched(const QImage& image, const QImage& other, int x, int y, int w, int h)
{
    // Reading a scan line as QRgb needs four bytes per pixel, which is why callers convert to
    // RGB32 first.
    const QRgb p = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
    // The window is the pixel itself and its eight neighbours, cut off at the borders of the
    // shared area. Without the clamping, row or column -1 would be read at the page's edge.
    for (int yy = qMax(0, y - 1); yy <= qMin(h - 1, y + 1); ++yy) {
        const auto* row = reinterpret_cast<const QRgb*>(other.constScanLine(yy));
        for (int xx = qMax(0, x - 1); xx <= qMin(w - 1, x + 1); ++xx)
            if (alike(p, row[xx]))
                return false;
    }
    // Reached after the whole window has been searched without finding a pixel that is alike.
    return true;
}

// Percent of the shared area (RGB32 images) where a pixel of either image has nothing alike
// within one pixel in the other: Splash snaps glyphs to whole pixels vertically and quarter
// pixels across, we place them exactly, so a one-pixel offset is no fault. `diff` (may be
// null) gets ours' unmatched pixels red, the source's blue, both magenta.
double differingShare(const QImage& ours, const QImage& theirs, QImage* diff)
{
    // The pictures may differ in size by a pixel or so through rounding, so only the area both
    // have is walked. What lies outside it is not judged here, and callers that care compare the
    // sizes themselves.
    const int w = qMin(ours.width(), theirs.width()), h = qMin(ours.height(), theirs.height());
    if (diff) {
        *diff = QImage(w, h, QImage::Format_RGB32);
        diff->fill(Qt::white);
    }
    qint64 differing = 0;
    for (int y = 0; y < h; ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(ours.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(theirs.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // The cheap test first: a page is largely the same in both pictures, and the search of
            // the neighbours is kept for the pixels that differ in place.
            if (alike(a[x], b[x]))
                continue;
            // Both directions are needed. Where ours lacks a line one pixel wide, our white pixel
            // finds white beside the source's line and counts as matched; the source's black pixel
            // finds no black in ours, and that is what shows the loss.
            const bool mine = unmatched(ours, theirs, x, y, w, h), source = unmatched(theirs, ours, x, y, w, h);
            if (!mine && !source)
                continue;
            // A pixel counts once, even when neither picture has a match for it.
            ++differing;
            if (diff)
                reinterpret_cast<QRgb*>(diff->scanLine(y))[x] = mine && source ? qRgb(255, 0, 255)
                                                                : mine         ? qRgb(255, 0, 0)
                                                                               : qRgb(0, 0, 255);
        }
    }
    // Pictures without a shared area count as wholly different, so a render or a picture file that
    // came out null fails the check and does not pass as 0 %.
    return w * h > 0 ? 100.0 * differing / (double(w) * h) : 100;
}

// A page as a rasteriser might draw it: lines of text in `family` from `origin` (pixels), and
// a box of `box` colour unless it is invalid.
QImage drawnPage(const QString& family, const QPointF& origin, const QColor& box)
{
    // The twelve baselines run from the origin's y in steps of 26, from 40 to 326 for an origin at
    // 40, and stay clear of the box at 350. The box covers 150 x 100 of 620 x 480 pixels, about 5
    // % of the page, so losing it goes well past the 1 % that pixelCheck() allows.
    QImage page(620, 480, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(family);
    // Set in pixels, the size does not depend on the resolution Qt assumes for the screen.
    font.setPixelSize(20);
    p.setFont(font);
    p.setPen(Qt::black);
    for (int line = 0; line < 12; ++line)
        p.drawText(origin + QPointF(0, line * 26),
                   QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog").arg(line + 1));
    // An invalid colour, such as a default QColor, leaves the box out; the "box missing" row
    // relies on it.
    if (box.isValid())
        p.fillRect(QRectF(420, 350, 150, 100), box);
    return page;
}

// "title -> page" per outline entry, depth-first, children indented.
void flatten(const QList<fixdoc::OutlineItem>& items, int depth, QStringList* out)
{
    // An entry goes in before its children, with two spaces per level, so the resulting list holds
    // order, nesting and targets at once and two outlines can be compared as plain string lists.
    for (const auto& i : items) {
        *out << QString(depth * 2, QLatin1Char(' ')) + i.title.trimmed() + QStringLiteral(" -> ")
                    + QString::number(i.page);
        flatten(i.children, depth + 1, out);
    }
}

// The same lines from poppler's outline. The format has to stay equal to that of the overload
// above, since look() compares the two lists entry by entry.
void flatten(const QVector<Poppler::OutlineItem>& items, int depth, QStringList* out)
{
    for (const auto& i : items) {
        // The destination is a null pointer for an entry that leads to no page of the document;
        // such an entry is written as page 0, and our side has to give 0 for it as well to compare
        // equal.
        const auto dest = i.destination();
        *out << QString(depth * 2, QLatin1Char(' ')) + i.name().trimmed() + QStringLiteral(" -> ")
                    + QString::number(dest ? dest->pageNumber() : 0);
        flatten(i.children(), depth + 1, out);
    }
}

// Parts of the package that the suite's compliance check finds against the format's schemas, in
// the same steps as its dialog.
QStringList complianceFaults(const QString& ofd)
{
    // An empty list means that no part was reported. A package that the checker cannot open gives
    // one entry in place of part names, so that callers do not take it for a compliant one.
    FVDocComplianceCheck_Ofd checker;
    if (!checker.openDoc(ofd))
        return {QStringLiteral("the checker cannot open the package")};
    // The callback is a plain function pointer, which a lambda can become only without captures.
    // The checker and the list it fills therefore travel through the void pointer, and this struct
    // has to live until schemaCheck() returns.
    struct Ctx {
        FVDocComplianceCheck_Ofd* checker;
        QStringList faults;
    } ctx{&checker, {}};
    checker.schemaCheck(
        [](const unsigned char*, unsigned int, const char* type, const char* path, void* user) -> int {
            auto* c = static_cast<Ctx*>(user);
            // The part's type names its schema among the application's resources: type "Page"
            // would look for Page.xsd there.
            QFile xsd(QStringLiteral(":/resources/ofdSchema/%1.xsd").arg(QString::fromUtf8(type)));
            QXmlSchema schema;
            // The conditions run from left to right and stop at the first that fails: schema
            // found, loaded, valid, and the part valid against it. A type without a schema thus
            // counts as a fault of the part and is not passed over.
            if (xsd.open(QIODevice::ReadOnly) && schema.load(xsd.readAll(), QUrl()) && schema.isValid()
                && QXmlSchemaValidator(schema).validate(c->checker->getXmlFileStream(QString::fromUtf8(path)), QUrl()))
                return 0;
            c->faults << QString::fromUtf8(path) + QLatin1Char('(') + QString::fromUtf8(type) + QLatin1Char(')');
            return 1;
        },
        &ctx);
    return ctx.faults;
}

// Office files that python3-docx writes: headings, a table, a picture, header and footer.
const char* const kDocxScript = R"(
import sys
from docx import Document
from docx.shared import Cm
d = Document()
d.sections[0].header.paragraphs[0].text = "页眉 Header text"
d.sections[0].footer.paragraphs[0].text = "页脚 Footer text"
d.add_heading("转换测试 Heading one", level=1)
d.add_paragraph("Body paragraph with plain words and 中文正文内容。")
d.add_heading("Second heading", level=2)
t = d.add_table(rows=3, cols=3)
t.style = "Table Grid"
for r in range(3):
    for c in range(3):
        t.cell(r, c).text = "R%dC%d" % (r + 1, c + 1)
d.add_picture(sys.argv[2], width=Cm(6))
d.add_paragraph("After the picture.")
d.save(sys.argv[1])
)";

// A Chinese report as Word files come: headings and long paragraphs set in 宋体, which
// LibreOffice draws and embeds with the CJK face installed here (a CFF font).
const char* const kChineseDocxScript = R"(
import sys
from docx import Document
from docx.oxml.ns import qn
d = Document()
normal = d.styles["Normal"]
normal.font.name = "Times New Roman"
normal.element.rPr.rFonts.set(qn("w:eastAsia"), "宋体")
words = ["国家", "标准", "文档", "格式", "版式", "电子", "公文", "系统", "用户", "办公", "转换", "文件",
         "页面", "文字", "字体", "嵌入", "阅读", "打印", "签章", "管理", "数据", "信息", "安全", "服务",
         "应用", "技术", "规范", "要求", "测试", "结果", "部门", "通知", "会议", "工作", "年度", "计划"]
seed = 7
def pick():
    global seed
    seed = (seed * 1103515245 + 12345) % 2147483648
    return words[(seed >> 16) % len(words)]
for s in range(1, 7):
    d.add_heading("第%d节 版式文档转换说明" % s, level=1)
    for p in range(4):
        d.add_paragraph("".join(pick() + pick() + pick() + pick() + ("，" if k % 3 < 2 else "。") for k in range(14)))
d.save(sys.argv[1])
)";

// A long Chinese report: 24 sections of paragraphs in 宋体 over some 30 pages, its characters
// drawn from some 600, the common ones far more often, as running text has them. LibreOffice
// embeds the face as several subset fonts that a line switches between.
const char* const kChineseReportScript = R"(
import sys
from docx import Document
from docx.oxml.ns import qn
d = Document()
normal = d.styles["Normal"]
normal.font.name = "Times New Roman"
normal.element.rPr.rFonts.set(qn("w:eastAsia"), "宋体")
chars = ("的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定"
         "行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然"
         "前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系"
         "军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计"
         "别她手角期根论运农指几九区强放决西被干做必战先回则任取据处队南给色光门即保治北造百规热领七海口东导器压志世金增争济阶"
         "油思术极交受联什认六共权收证改清己美再采转更单风切打白教速花带安场身车例真务具万每目至达走积示议声报斗完类八离华名确"
         "才科张信马节话米整空元况今集温传土许步群广石记需段研界拉林律叫且究观越织装影算低持音众书布复容儿须际商非验连断深难近"
         "矿千周委素技备半办青省列习响约支般史感劳便团往酸历市克何除消构府称太准精值号率族维划选标写存候毛亲快效斯院查江型眼王"
         "按格养易置派层片始却专状育厂京识适属圆包火住调满县局照参红细引听该铁价严")
seed = 11
def pick():
    global seed
    seed = (seed * 1103515245 + 12345) % 2147483648
    r = (seed >> 8) % 100000 / 100000.0
    return chars[int(len(chars) * r ** 3)]
for s in range(1, 25):
    d.add_heading("第%d节 工作报告" % s, level=1)
    for p in range(4):
        d.add_paragraph("".join(pick() + ("，" if k % 17 == 16 else "") for k in range(260)) + "。")
d.save(sys.argv[1])
)";

// CJK text as Word and WPS embed its face: a CID-keyed CFF (FontFile3 /CIDFontType0C) under
// Identity-H with a ToUnicode map, here Noto Sans CJK cut down by HarfBuzz to the characters of
// `lines`, whose CIDs are its glyph indexes. Empty when the face is not installed.
QByteArray cidCffPdf(const QStringList& lines)
{
    // The fixture depends on a font at a fixed path. Empty bytes are the signal for "not there",
    // which the data functions turn into a skipped row.
    QFile file(QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray ttc = file.readAll();
    // READONLY mode makes the blob point into `ttc` without copying, so that array must outlive
    // the blob and the face made from it. Both are used up before this function returns.
    hb_blob_t* blob = hb_blob_create(ttc.constData(), unsigned(ttc.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    // The file is a collection of faces, and index 0 takes the first one. The face keeps its own
    // reference to the blob, so the one held here can be dropped right away.
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    hb_font_t* font = hb_font_create(face);
    // With the scale at 1000 units per em, the advances come out in the thousandths that a PDF's
    // width array is written in, and need no conversion.
    hb_font_set_scale(font, 1000, 1000);
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    // Keyed by glyph, the map writes a character once however often the lines use it, and its
    // sorted order gives the width array and the character map ascending codes. Should two
    // characters share a glyph, the later one is kept.
    QMap<quint32, QPair<uint, int>> cids; // CID -> character, advance
    QList<QByteArray> shown;
    for (const QString& line : lines) {
        QByteArray hex;
        for (uint u : line.toUcs4()) {
            // A character the face has no glyph for is left out of the page, the subset and the
            // character map alike, so the three stay in step.
            hb_codepoint_t g = 0;
            if (!hb_font_get_nominal_glyph(font, u, &g))
                continue;
            hb_set_add(hb_subset_input_unicode_set(input), u);
            cids.insert(g, qMakePair(u, int(hb_font_get_glyph_h_advance(font, g))));
            // The codes on the page are two bytes long, hence the padding to four hex digits:
            // glyph 0x1a2 becomes 01a2. The number is the glyph's id in the whole face, the same
            // one that the widths and the character map use as the CID.
            hex += QByteArray::number(g, 16).rightJustified(4, '0');
        }
        shown << '<' + hex + '>';
    }
    QByteArray cff;
    // A failed subset gives a null pointer and leaves `cff` empty, which ends in the same empty
    // result as a missing font.
    if (hb_face_t* cut = hb_subset_or_fail(face, input)) {
        // Only the CFF table is taken, not the whole OpenType file, because the stream is declared
        // below as /CIDFontType0C, a bare CFF program.
        hb_blob_t* table = hb_face_reference_table(cut, HB_TAG('C', 'F', 'F', ' '));
        unsigned int len = 0;
        const char* data = hb_blob_get_data(table, &len);
        // This makes a deep copy. The data belongs to the blob that is released on the next line,
        // so merely pointing at it would leave a dangling pointer.
        cff = QByteArray(data, int(len));
        hb_blob_destroy(table);
        hb_face_destroy(cut);
    }
    hb_subset_input_destroy(input);
    hb_font_destroy(font);
    hb_face_destroy(face);
    // Checked after the HarfBuzz objects are released, so the early return leaks nothing.
    if (cff.isEmpty())
        return QByteArray();

    convfix::PdfObjects o;
    // Numbers are taken before the bodies exist because page and page tree refer to each other;
    // set() supplies the bodies once the references are known.
    const int catalog = o.reserve(), pagesObj = o.reserve(), page = o.reserve();
    QByteArray widths = "[", bfchars;
    int inBlock = 0;
    for (auto it = cids.constBegin(); it != cids.constEnd(); ++it) {
        const QByteArray cid = QByteArray::number(it.key(), 16).rightJustified(4, '0');
        // One entry of the /W array, for example "418 [1000] ": the CID and then its advance. The
        // array is opened where `widths` is declared and closed by the bracket ahead of
        // /FontDescriptor.
        widths += QByteArray::number(it.key()) + " [" + QByteArray::number(it.value().second) + "] ";
        const uint u = it.value().first;
        // A character map gives its targets in UTF-16, so a character outside the basic plane is
        // written as two groups of four digits.
        QByteArray utf16;
        for (QChar c : QString::fromUcs4(&u, 1))
            utf16 += QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
        // A block may hold at most 100 entries and has to state its count beforehand, so the count
        // is the smaller of 100 and what is left. 130 characters give one block of 100 and one of
        // 30.
        if (inBlock == 0)
            bfchars += QByteArray::number(qMin(100, int(cids.size()) - int(std::distance(cids.constBegin(), it))))
                       + " beginbfchar\n";
        bfchars += '<' + cid + "> <" + utf16 + ">\n";
        // Closes a full block or the last one. Setting the counter back to 0 makes the next
        // character open a new block.
        if (++inBlock == 100 || std::next(it) == cids.constEnd()) {
            bfchars += "endbfchar\n";
            inBlock = 0;
        }
    }
    const QByteArray toUnicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def 1 begincodespacerange <0000> "
        "<FFFF> endcodespacerange\n"
        + bfchars + "endcmap CMapName currentdict /CMap defineresource pop end end";
    // Six capitals and a plus sign ahead of the name are how a PDF marks an embedded subset.
    const QByteArray name = "ABCDEF+NotoSansCJKjp-Regular";
    const int fontFile = o.add(convfix::stream("/Subtype /CIDFontType0C", cff));
    // The descendant font holds the program and the widths. The Adobe-Identity collection says
    // nothing about characters, so a reader can learn them from the /ToUnicode map of the Type 0
    // font alone.
    const int descendant =
        o.add("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /" + name
              + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 /W " + widths
              + "] /FontDescriptor "
              + convfix::PdfObjects::ref(
                  o.add(convfix::descriptor(name, 4, "/FontFile3 " + convfix::PdfObjects::ref(fontFile))))
              + " >>");
    // Identity-H takes each two-byte code as the CID itself. That is why the hex strings made
    // above can go straight onto the page.
    const int type0 =
        o.add("<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts ["
              + convfix::PdfObjects::ref(descendant) + "] /ToUnicode "
              + convfix::PdfObjects::ref(o.add(convfix::stream(QByteArray(), toUnicode))) + " >>");
    QByteArray content;
    // Baselines start at 780 pt and go down by 24, so the five lines of the notice end at 684,
    // well inside the 842 pt page.
    int y = 780;
    for (const QByteArray& hex : shown) {
        content += "BT /F1 14 Tf 50 " + QByteArray::number(y) + " Td " + hex + " Tj ET\n";
        y -= 24;
    }
    const int c = o.add(convfix::stream(QByteArray(), content));
    o.set(page, "<< /Type /Page /Parent " + convfix::PdfObjects::ref(pagesObj)
                    + " /MediaBox [0 0 595 842] /Resources << /Font << /F1 " + convfix::PdfObjects::ref(type0)
                    + " >> >> /Contents " + convfix::PdfObjects::ref(c) + " >>");
    o.set(pagesObj, "<< /Type /Pages /Kids [" + convfix::PdfObjects::ref(page) + "] /Count 1 >>");
    o.set(catalog, "<< /Type /Catalog /Pages " + convfix::PdfObjects::ref(pagesObj) + " >>");
    return o.build();
}

// Lines of a Chinese notice, for the CID-keyed font.
QStringList noticeLines()
{
    // The first line is also the word that the CID-keyed row of wordsReadAsPdftotextReads_data()
    // expects to find, so change both together. Having no space in it, the line counts as one word
    // there.
    return {QStringLiteral("关于版式文档转换工作的通知"),
            QStringLiteral("各部门：为做好电子公文管理，现将有关要求通知如下。"),
            QStringLiteral("一、转换后的文件应保持原有版式，文字可以检索和复制。"),
            QStringLiteral("二、字体只嵌入一次，文件大小不应明显增加。"), QStringLiteral("办公室 2026年12月17日")};
}

// A Chinese report as office programs lay it out: `pages` A4 pages of 36 lines of Chinese with
// numbers and a few Latin words, in Noto Serif CJK SC as Qt's PDF writer embeds it (a subset
// TrueType font under Identity-H, without a character map). Empty when the face is not installed.
QByteArray chineseReportPdf(int pages)
{
    // The pages depend on nothing but their number within the document, so a report of 12 pages
    // begins with the very pages of a report of 2. denseTextNearItsSize() builds on that when it
    // subtracts one size from the other.
    QFont font(QStringLiteral("Noto Serif CJK SC"));
    font.setPixelSize(14);
    // QFont accepts a family that is not installed and quietly draws with another; QFontInfo tells
    // which face was really matched.
    if (!QFontInfo(font).family().contains(QLatin1String("CJK")))
        return QByteArray();
    const QString chars =
        QStringLiteral("的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动"
                       "同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自"
                       "二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日"
                       "那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变");
    // A fixed start makes the text the same in every run, so sizes and reading results can be
    // repeated.
    quint32 seed = 4242;
    const auto next = [&](int n) {
        // The product wraps at 32 bits, which unsigned arithmetic allows. The result is taken from
        // the upper half because the low bits of such a generator repeat after a few steps.
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(n));
    };
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QPdfWriter w(&buf);
    // At 72 dots per inch one painter unit is one point, so the font's 14 pixels are 14 pt and the
    // positions below are points too.
    w.setResolution(72);
    w.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&w);
    p.setFont(font);
    for (int page = 0; page < pages; ++page) {
        if (page)
            w.newPage();
        for (int line = 0; line < 36; ++line) {
            QString text;
            // The inner call picks the range for the outer one: in about three cases of four it is
            // not 0 and the character comes from the first 40, otherwise from the whole string.
            for (int k = 0; k < 26; ++k)
                text += chars[next(next(4) ? 40 : chars.size())]; // common characters more often
            if (line % 7 == 3)
                text.insert(10, QStringLiteral("OFD 2026年%1月").arg(line % 12 + 1));
            p.drawText(QPointF(20, 30 + line * 20), text + QStringLiteral("。"));
        }
    }
    // The writer completes the file when the painter ends, so the bytes may be taken only after
    // end(), and just when it reports success.
    return p.end() ? bytes : QByteArray();
}

// A glyph the font lacks (a CID past DejaVu Sans's glyphs, CIDs being glyph ids) shown at
// 60 pt as a clip, then a red fill over the page.
QByteArray missingGlyphClipPdf()
{
    using convfix::PdfObjects;
    const QByteArray ttf = convfix::readFile(convfix::kTrueType);
    if (ttf.isEmpty())
        return QByteArray();
    PdfObjects o;
    const int catalog = o.reserve(), pagesObj = o.reserve(), page = o.reserve();
    // /Length1 gives the length of the font program when decoded, which PDF asks for with a
    // TrueType file.
    const int file = o.add(convfix::stream("/Length1 " + QByteArray::number(ttf.size()), ttf));
    // The identity map makes the CID a glyph index, so the code FFF0 used below, 65520, points
    // past the font's last glyph. The default width of 600 still holds for it: at 60 pt it
    // advances 36 pt, which gives the box its width.
    const int cid = o.add(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry "
        "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600 /CIDToGIDMap /Identity "
        "/FontDescriptor "
        + PdfObjects::ref(o.add(convfix::descriptor("DejaVuSans", 32, "/FontFile2 " + PdfObjects::ref(file)))) + " >>");
    const int type0 = o.add("<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                            "/DescendantFonts ["
                            + PdfObjects::ref(cid) + "] >>");
    // Mode 7 adds the text to the clip without painting it, and the clip comes into force at ET.
    // The fill must therefore follow ET; with the clip lost it would turn the whole page red,
    // which the test looks for.
    const int c = o.add(convfix::stream(
        QByteArray(), "q BT 7 Tr /F1 60 Tf 100 600 Td <FFF0> Tj ET 0.9 0.1 0.1 rg 0 0 595 842 re f Q\n"));
    o.set(page, "<< /Type /Page /Parent " + PdfObjects::ref(pagesObj)
                    + " /MediaBox [0 0 595 842] /Resources << /Font << /F1 " + PdfObjects::ref(type0)
                    + " >> >> /Contents " + PdfObjects::ref(c) + " >>");
    o.set(pagesObj, "<< /Type /Pages /Kids [" + PdfObjects::ref(page) + "] /Count 1 >>");
    o.set(catalog, "<< /Type /Catalog /Pages " + PdfObjects::ref(pagesObj) + " >>");
    return o.build();
}

} // namespace

// The tests share one course: write a fixture into m_tmp, convert it, then hold the result, in
// several cases saved and opened anew, against what poppler or its command line tools make of the
// same PDF. A missing tool or font skips a row and does not fail it. Fixtures are written while
// the data tables are built, so m_tmp has to be valid before the first _data function runs.
class TestConvertLook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pixelCheck_data();
    void pixelCheck();
    void look_data();
    void look();
    void shadingsComeAsOnePicture_data();
    void shadingsComeAsOnePicture();
    void unoutlinedClipGlyphClipsByItsBox();
    void hiddenTextOnVectorOutput_data();
    void hiddenTextOnVectorOutput();
    void fontsStoredOnceAsFonts_data();
    void fontsStoredOnceAsFonts();
    void wordsReadAsPdftotextReads_data();
    void wordsReadAsPdftotextReads();
    void columnsReadDown_data();
    void columnsReadDown();
    void denseTextNearItsSize_data();
    void denseTextNearItsSize();
    void radialShadingsLookAsSource_data();
    void radialShadingsLookAsSource();
    void radialShadingSameInEveryRender_data();
    void radialShadingSameInEveryRender();

private:
    // `script` (python3-docx) writes a Word file that LibreOffice makes into the PDF returned.
    QString officePdf(const char* script, const QString& name, QString* why);
    QString makeOfficePdf(const char* script, const QString& name, QString* why);
    QString write(const QString& name, const QByteArray& bytes);
    // Ours against poppler at kDpi; a line saying what differs, empty when alike.
    QString comparePage(const Document& ours, const QString& pdf, int page, const QString& tag);

    // Holds the fixtures, the converted files and the compared pictures together. File names
    // within it come from the test and its row, so two tests that choose the same name overwrite
    // each other's files.
    QTemporaryDir m_tmp;
    // Set by comparePage() and look() when they find a fault and not taken back later;
    // cleanupTestCase() reads it once at the end.
    bool m_keep = false;
    // Keyed by the name alone, not by the script, so a second script needs a name of its own.
    // Failures are remembered too, which saves waiting for the office program again.
    QHash<QString, QPair<QString, QString>> m_office; // name -> PDF, why there is none
};

// Qt Test runs this before the other tests and gives up on them if it fails, so they need not
// check the folder again.
void TestConvertLook::initTestCase() { QVERIFY(m_tmp.isValid()); }

// This runs after the last test and ahead of the destructor of m_tmp, which does the removing. The
// choice is for the folder as a whole: one failing page keeps the files of the passing rows as
// well.
void TestConvertLook::cleanupTestCase()
{
    // Failing pages' pictures stay for a person to look at.
    m_tmp.setAutoRemove(!m_keep);
}

// The pixel comparison itself: glyphs placed up to a pixel apart pass, real faults do not.
void TestConvertLook::pixelCheck_data()
{
    // The rows describe "our" page; the source is fixed in pixelCheck() as sans serif text at (20,
    // 40) with a box in the same blue. Changing one place without the other would make the "same"
    // row fail.
    QTest::addColumn<QString>("family");
    QTest::addColumn<QPointF>("origin");
    QTest::addColumn<QColor>("box");
    QTest::addColumn<bool>("alike");
    const QString sans = QStringLiteral("DejaVu Sans"), serif = QStringLiteral("DejaVu Serif");
    const QColor blue(30, 90, 200);
    QTest::newRow("same") << sans << QPointF(20, 40) << blue << true;
    QTest::newRow("glyphs a fraction of a pixel apart") << sans << QPointF(20.25, 40.6) << blue << true;
    // One pixel to the right and one up is still a neighbour in the 3 x 3 window, so this is the
    // furthest shift that has to pass. The two rows after it go one pixel further and have to
    // fail.
    QTest::newRow("glyphs a pixel apart") << sans << QPointF(21, 39) << blue << true;
    QTest::newRow("shifted 2 px across") << sans << QPointF(22, 40) << blue << false;
    QTest::newRow("shifted 2 px down") << sans << QPointF(20, 42) << blue << false;
    QTest::newRow("serif face for sans") << serif << QPointF(20, 40) << blue << false;
    QTest::newRow("box missing") << sans << QPointF(20, 40) << QColor() << false;
    // Blue (30, 90, 200) against (200, 40, 30) is 170 levels apart in red and in blue, far beyond
    // the 64 allowed, while green alone, 50 apart, would pass.
    QTest::newRow("box in a wrong colour") << sans << QPointF(20, 40) << QColor(200, 40, 30) << false;
}

void TestConvertLook::pixelCheck()
{
    QFETCH(QString, family);
    QFETCH(QPointF, origin);
    QFETCH(QColor, box);
    QFETCH(bool, alike);
    // The faces are loaded from their files so that Qt finds these very ones by family name. A
    // negative id means a file could not be loaded, and comparing substitute faces would prove
    // nothing.
    for (const char* face : {"DejaVuSans.ttf", "DejaVuSerif.ttf"})
        if (QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(face))
            < 0)
            QSKIP("the DejaVu fonts (fonts-dejavu-core) are missing");
    const QImage source = drawnPage(QStringLiteral("DejaVu Sans"), QPointF(20, 40), QColor(30, 90, 200));
    const QImage ours = drawnPage(family, origin, box);
    const double share = differingShare(ours, source, nullptr);
    // The share has to fall on the expected side of 1 %, which is stricter than the 3 % granted to
    // real pages: what is named as a fault here must be noticed even on a page of few lines.
    QVERIFY2((share < 1.0) == alike, qPrintable(QStringLiteral("%1 % differ").arg(share, 0, 'f', 2)));
}

// Returns the path, or an empty string when there is nothing to write or the write falls short.
// The fixture makers give empty bytes when a font is missing, so data functions can pass their
// result straight in and state the reason in the skip column.
QString TestConvertLook::write(const QString& name, const QByteArray& bytes)
{
    QFile f(m_tmp.filePath(name));
    if (bytes.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return f.fileName();
}

// Gives the PDF's path and an empty `why`, or an empty path and the reason. Callers put `why`
// straight into the skip column, so it must be empty on success.
QString TestConvertLook::officePdf(const char* script, const QString& name, QString* why)
{
    // Callers use one variable for several documents; without this the reason of an earlier
    // failure would skip a document that converted well.
    why->clear();
    if (m_office.contains(name)) {
        *why = m_office[name].second;
        return m_office[name].first;
    }
    const QString pdf = makeOfficePdf(script, name, why);
    m_office.insert(name, qMakePair(pdf, *why));
    return pdf;
}

// Goes from script to Word file to PDF in two processes. Each step that fails ends the work with a
// reason in `why`, so that a machine without these programs skips the row and says what it lacks.
QString TestConvertLook::makeOfficePdf(const char* code, const QString& name, QString* why)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        *why = QStringLiteral("soffice (LibreOffice) is absent");
        return QString();
    }
    // A folder per document keeps script, picture, profile and results of one conversion apart
    // from those of another.
    const QString dir = m_tmp.filePath(name);
    QDir().mkpath(dir);
    // The picture goes to every script as its second argument, though just the first script places
    // it. Its flat colours, yellow block and white ring make a picture that is lost or distorted
    // show up in the pixels.
    QImage picture(320, 200, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    {
        // The inner block ends the painter before the picture is saved.
        QPainter p(&picture);
        p.fillRect(40, 40, 120, 80, QColor(240, 200, 30));
        p.setPen(QPen(Qt::white, 6));
        p.drawEllipse(180, 50, 100, 100);
    }
    const QString png = dir + QStringLiteral("/picture.png"), docx = dir + QStringLiteral("/%1.docx").arg(name);
    if (!picture.save(png)) {
        *why = QStringLiteral("the picture could not be written");
        return QString();
    }
    // A file rather than an argument: its Chinese texts reach Python as UTF-8 whatever the locale.
    const QString script = dir + QStringLiteral("/office.py");
    QFile scriptFile(script);
    if (!scriptFile.open(QIODevice::WriteOnly) || scriptFile.write(code) < 0) {
        *why = QStringLiteral("the script could not be written");
        return QString();
    }
    // Closing writes out what the file object still buffers; Python, a process of its own, might
    // otherwise read a script that is cut short.
    scriptFile.close();
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {script, docx, png});
    // waitForFinished() is also false when the interpreter could not be started, so this one check
    // covers a missing interpreter, a timeout and a script that failed.
    if (!py.waitForFinished(60000) || py.exitCode() != 0) {
        *why = QStringLiteral("python3-docx could not write the document: ")
               + QString::fromUtf8(py.readAllStandardError());
        return QString();
    }
    // A profile of its own keeps the conversion apart from an office program that is already
    // running for the user, which could otherwise take over the request or hold the lock, and from
    // the user's settings.
    const QString profile = QUrl::fromLocalFile(dir + QStringLiteral("/profile")).toString();
    QProcess lo;
    lo.start(soffice, {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                       QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), dir, docx});
    // The converter names its output after the input, so name.docx becomes name.pdf in the folder
    // given by --outdir.
    const QString pdf = dir + QStringLiteral("/%1.pdf").arg(name);
    // Success is judged by the PDF being there, not by the exit code.
    if (!lo.waitForFinished(180000) || !QFileInfo::exists(pdf)) {
        *why = QStringLiteral("LibreOffice did not convert: ") + QString::fromUtf8(lo.readAllStandardError());
        return QString();
    }
    return pdf;
}

// The table writes its fixtures as it is built. A row whose fixture could not be made still
// appears, with a reason in the skip column, so what was not tested stays visible in the output.
void TestConvertLook::look_data()
{
    QTest::addColumn<QString>("pdf");
    QTest::addColumn<bool>("textOnly"); // the OFD may be at most 1.5 times the PDF
    QTest::addColumn<QString>("skip");

    const QByteArray mixed = convfix::mixedPdf();
    QTest::newRow("fonts, graphics, pictures")
        << write(QStringLiteral("mixed.pdf"), mixed) << false
        << (mixed.isEmpty() ? QStringLiteral("a URW or DejaVu font file is missing") : QString());
    // Text alone, so the limit on the file size holds for it; the rows with graphics or pictures
    // leave the limit off. The text uses no font file that might be missing, and there is nothing
    // to skip for.
    QTest::newRow("text as Qt writes it")
        << write(QStringLiteral("qttext.pdf"), convfix::qtTextPdf(3)) << true << QString();
    QTest::newRow("annotations and links")
        << write(QStringLiteral("annotated.pdf"), convfix::annotatedPdf()) << false << QString();
    const QByteArray bold = convfix::fontLinesPdf(convfix::fakeBoldLines(), {"F2", "F3", "F1"}, 36);
    QTest::newRow("fake bold") << write(QStringLiteral("fakebold.pdf"), bold) << false
                               << (bold.isEmpty() ? QStringLiteral("a URW or DejaVu font file is missing") : QString());
    const QByteArray words = convfix::fontLinesPdf(convfix::positionedWordLines(), {"F1", "F2", "F3", "F5"}, 14);
    QTest::newRow("words set by position")
        << write(QStringLiteral("positioned.pdf"), words) << false
        << (words.isEmpty() ? QStringLiteral("a URW or DejaVu font file is missing") : QString());
    // From here on the shared wording stands in for the literal. It goes with any fixture that
    // came back empty.
    const QString noFont = QStringLiteral("a URW or DejaVu font file is missing");
    const QByteArray clip = convfix::textClipPdf(), pattern = convfix::patternTextPdf(),
                     stroked = convfix::strokedTextPdf();
    QTest::newRow("text clip") << write(QStringLiteral("textclip.pdf"), clip) << false
                               << (clip.isEmpty() ? noFont : QString());
    QTest::newRow("pattern-filled text") << write(QStringLiteral("patterntext.pdf"), pattern) << false
                                         << (pattern.isEmpty() ? noFont : QString());
    QTest::newRow("stroked text") << write(QStringLiteral("strokedtext.pdf"), stroked) << false
                                  << (stroked.isEmpty() ? noFont : QString());
    // Glyph outlines this large once gave no clip, and the fill after it covered the page.
    const QList<QPair<QByteArray, QString>> fonts = {
        {"F1", QStringLiteral("TrueType")}, {"F2", QStringLiteral("Type 1")}, {"F3", QStringLiteral("bare CFF")}};
    // Two sizes, clip or pattern fill, and three kinds of font program make twelve rows, for
    // example "clip 150 pt TrueType", written to large-clip-150-F1.pdf.
    for (int size : {150, 300})
        for (bool pattern : {false, true})
            for (const auto& font : fonts) {
                // Made before the row is added because its being empty decides two columns: the
                // path, through write(), and the reason for the skip.
                const QByteArray large = convfix::largeTextPdf(font.first, size, pattern);
                const QString name = QStringLiteral("%1 %2 pt %3")
                                         .arg(pattern ? QStringLiteral("pattern-filled") : QStringLiteral("clip"))
                                         .arg(size)
                                         .arg(font.second);
                QTest::newRow(qPrintable(name)) << write(QStringLiteral("large-%1-%2-%3.pdf")
                                                             .arg(pattern ? "pattern" : "clip")
                                                             .arg(size)
                                                             .arg(QString::fromLatin1(font.first)),
                                                         large)
                                                << false << (large.isEmpty() ? noFont : QString());
            }
    QTest::newRow("Type 3 glyphs") << write(QStringLiteral("type3.pdf"), convfix::type3LookPdf()) << false << QString();
    QTest::newRow("vertical Chinese text")
        << write(QStringLiteral("vertical.pdf"), convfix::verticalCjkPdf()) << false << QString();
    const QByteArray oblique = convfix::obliquePdf();
    QTest::newRow("oblique and italic Type 1 fonts")
        << write(QStringLiteral("oblique.pdf"), oblique) << false << (oblique.isEmpty() ? noFont : QString());
    QTest::newRow("radial gradient, focal point on the edge")
        << write(QStringLiteral("focal.pdf"), convfix::focalOnEdgePdf()) << false << QString();
    const QByteArray alpha = convfix::constantAlphaPdf();
    QTest::newRow("constant alpha") << write(QStringLiteral("alpha.pdf"), alpha) << false
                                    << (alpha.isEmpty() ? QStringLiteral("a URW or DejaVu font file is missing")
                                                        : QString());
    QTest::newRow("Multiply fill") << write(QStringLiteral("multiply.pdf"), convfix::multiplyFillPdf()) << false
                                   << QString();
    QTest::newRow("soft-masked fill") << write(QStringLiteral("softmask.pdf"), convfix::softMaskedFillPdf()) << false
                                      << QString();
    QTest::newRow("knockout group") << write(QStringLiteral("knockout.pdf"), convfix::knockoutGroupPdf()) << false
                                    << QString();
    const QByteArray highlight = convfix::multiplyHighlightPdf();
    QTest::newRow("highlight with a Multiply appearance")
        << write(QStringLiteral("highlight.pdf"), highlight) << false
        << (highlight.isEmpty() ? QStringLiteral("a URW or DejaVu font file is missing") : QString());
    const QByteArray paper = convfix::paperPdf(8);
    QTest::newRow("LaTeX-style paper") << write(QStringLiteral("paper.pdf"), paper) << true
                                       << (paper.isEmpty() ? QStringLiteral("a URW font file is missing") : QString());
    const QByteArray cjk = cidCffPdf(noticeLines());
    QTest::newRow("CID-keyed CFF") << write(QStringLiteral("cidcff.pdf"), cjk) << true
                                   << (cjk.isEmpty() ? QStringLiteral("Noto Sans CJK (fonts-noto-cjk) is missing")
                                                     : QString());
    // One variable serves both office documents. The row stores a copy when it is filled, so the
    // second call may overwrite it without touching the first row.
    QString why;
    const QString office = officePdf(kDocxScript, QStringLiteral("office"), &why);
    QTest::newRow("office document") << office << false << why;
    const QString chinese = officePdf(kChineseDocxScript, QStringLiteral("chinese"), &why);
    QTest::newRow("Chinese office document") << chinese << true << why;
    // Without the folder a single row that skips takes the place of the samples; with no row at
    // all their absence would go unnoticed.
    if (!fvHaveSamples()) {
        QTest::newRow("samples") << QString() << false
                                 << QStringLiteral("the sample folder %1 is absent").arg(fvSamplesDir());
        return;
    }
    // The rows come from what the folder holds at run time, sorted by name and labelled with the
    // file name, so adding a PDF there adds a test with no change here.
    for (const QFileInfo& f :
         QDir(fvSample(QStringLiteral("pdf"))).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
        if (f.fileName() != QLatin1String("locked__user.pdf"))
            QTest::newRow(qPrintable(f.fileName())) << f.absoluteFilePath() << false << QString();
}

// Gives one line that can stand in a list of faults, or an empty string. The tag goes into the
// picture names, so it has to differ between documents whose failing pages should be kept side by
// side.
QString TestConvertLook::comparePage(const Document& ours, const QString& pdf, int page, const QString& tag)
{
    const QString prefix = m_tmp.filePath(QStringLiteral("%1-p%2").arg(tag).arg(page));
    QProcess p;
    // With -singlefile the tool writes exactly prefix-source.png; otherwise it would add a page
    // number whose digits depend on the length of the document. The first and last page are both
    // set to the one wanted.
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-f"), QString::number(page),
             QStringLiteral("-l"), QString::number(page), QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf,
             prefix + QStringLiteral("-source")});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return QStringLiteral("pdftoppm failed on page %1").arg(page);
    // A picture that cannot be read stays null here. It then fails twice below: by its size of 0 x
    // 0 and by a share of 100 %.
    const QImage theirs = QImage(prefix + QStringLiteral("-source.png")).convertToFormat(QImage::Format_RGB32);
    // The scale is 1.5625, which brings our page to the resolution given to pdftoppm. Both
    // pictures are turned into RGB32 because differingShare() reads them as four-byte pixels.
    const QImage mine = ours.render(page, kDpi / 96.0).convertToFormat(QImage::Format_RGB32);
    if (mine.isNull())
        return QStringLiteral("page %1: ours renders nothing").arg(page);
    QString fault;
    // Two pixels make room for the two renderers rounding a fractional page size differently. The
    // check has to stand by itself because the pixel comparison sees just the area that both
    // pictures have.
    if (qAbs(mine.width() - theirs.width()) > 2 || qAbs(mine.height() - theirs.height()) > 2)
        fault = QStringLiteral("page %1: size %2x%3, source %4x%5")
                    .arg(page)
                    .arg(mine.width())
                    .arg(mine.height())
                    .arg(theirs.width())
                    .arg(theirs.height());
    QImage diff;
    // Runs even after a size fault, so one message can name both; the second part is then joined
    // on with a semicolon.
    const double share = differingShare(mine, theirs, &diff);
    // Splash hints Type 1 stems onto whole pixels, we draw them as they are: dense CJK text
    // alone differs in over 1 % of a page's pixels without any fault. A font the PDF does not
    // carry is drawn in whatever face each reader finds for its name (the OFD keeps the PDF's
    // name, not pdftoppm's stand-in): such pages stay within the same share.
    if (share >= kPageShare)
        fault += QStringLiteral("%1page %2: %3 % of pixels differ by more than 64 from all pixels within one pixel")
                     .arg(fault.isEmpty() ? QString() : QStringLiteral("; "))
                     .arg(page)
                     .arg(share, 0, 'f', 2);
    if (fault.isEmpty())
        return QString();
    // The source's picture is already on disk from pdftoppm, so ours and the marked differences
    // complete the set named in the message.
    mine.save(prefix + QStringLiteral("-ours.png"));
    diff.save(prefix + QStringLiteral("-diff.png"));
    m_keep = true;
    return fault + QStringLiteral(" (pictures: %1-{ours,source,diff}.png)").arg(prefix);
}

// Converts the whole document, saves it, opens the saved file again and then gathers differences
// in looks, text, links, outline, document information, size and compliance. Trouble with opening
// or converting stops the test at once, while differences are collected and reported together at
// the end.
void TestConvertLook::look()
{
    QFETCH(QString, pdf);
    QFETCH(bool, textOnly);
    QFETCH(QString, skip);
    // This has to come before the test for an empty path: a fixture whose font is missing has no
    // path either, and should skip, not fail.
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftoppm and pdftotext (poppler-utils) are needed to compare with the source");
    QVERIFY2(!pdf.isEmpty(), "the fixture could not be written");

    QString err;
    const auto source = Document::open(pdf, &err);
    QVERIFY2(source, qPrintable(err));
    QList<int> pages;
    for (int i = 1; i <= source->pageCount(); ++i)
        pages << i;
    fixdoc::ConvertReport report;
    auto converted = Document::convertToOfd(*source, pages, {}, &report, &err);
    QVERIFY2(converted, qPrintable(err));
    // The base name without its last extension serves as the tag for the OFD and for the pictures,
    // so sample files need names that differ in more than the extension.
    const QString tag = QFileInfo(pdf).completeBaseName();
    const QString ofd = m_tmp.filePath(tag + QStringLiteral(".ofd"));
    QVERIFY2(converted->saveAs(ofd, &err), qPrintable(err));
    // The converted document is dropped before the file is opened, so what follows judges what was
    // written to disk and not what was still in memory.
    converted.reset();
    const auto ours = Document::open(ofd, &err);
    QVERIFY2(ours, qPrintable(err));
    QCOMPARE(ours->pageCount(), source->pageCount());
    // The file as the OFD window opens it, for what a click on a link does.
    const auto view = fvOpenDocument(ofd);
    QCOMPARE(view->getPageCount(), source->pageCount());

    // Every fault is gathered so that one run names them all.
    QStringList faults;
    // A page brought in as a picture could pass the pixel comparison with ease, so it is named as
    // a fault in its own right.
    if (!report.picturePages.isEmpty()) {
        QStringList list;
        for (int p : report.picturePages)
            list << QString::number(p);
        faults << QStringLiteral("pages that came in as pictures: ") + list.join(QLatin1Char(','));
    }

    // The PDF is read once more by poppler directly: links, outline and document information are
    // compared with poppler's own account of them, not with what our own source document reports.
    std::unique_ptr<Poppler::Document> poppler(Poppler::Document::load(pdf));
    QVERIFY(poppler);
    for (int page = 1; page <= ours->pageCount(); ++page) {
        const QString look = comparePage(*ours, pdf, page, tag);
        if (!look.isEmpty())
            faults << look;
        // The page is read with -layout, but squeezed() removes the spacing that option adds; what
        // remains to compare is the order of the characters on the page.
        const QString theirs = squeezed(
            run(QStringLiteral("pdftotext"),
                {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-f"),
                 QString::number(page), QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")}));
        const QString diff = firstDifference(squeezed(ours->pageString(page)), theirs);
        if (!diff.isEmpty())
            faults << QStringLiteral("page %1 text %2").arg(page).arg(diff);

        // Each source link clicked where it lies on our page, through the view's own lookup.
        QStringList sourceLinks, ourLinks;
        // Poppler counts pages from 0, our documents and the command line tools from 1.
        std::unique_ptr<Poppler::Page> pp(poppler->page(page - 1));
        const QSizeF size = ours->pageSize(page);
        // This version of links() hands the caller plain pointers to own, hence the delete inside
        // the loop. A page that poppler cannot give has no links to go through.
        for (Poppler::Link* l : pp ? pp->links() : QList<Poppler::Link*>()) {
            QString target;
            // Web addresses and jumps to pages are compared. Other kinds leave `target` empty and
            // are passed over below, after the link has been deleted.
            if (l->linkType() == Poppler::Link::Browse)
                target = QStringLiteral("URI ") + static_cast<Poppler::LinkBrowse*>(l)->url();
            else if (l->linkType() == Poppler::Link::Goto)
                target = QStringLiteral("Page ")
                         + QString::number(static_cast<Poppler::LinkGoto*>(l)->destination().pageNumber());
            // The area is given in fractions of the page and may have a negative height, which
            // normalized() puts right. The centre is taken before the delete because the link is
            // gone afterwards.
            const QPointF centre = l->linkArea().normalized().center();
            delete l;
            if (target.isEmpty())
                continue;
            sourceLinks << target;
            // Fractions become units of our page: a centre at (0.5, 0.25) on a page of 800 x 1000
            // lies at (400, 250). That is the point handed to the view as a click.
            const QPointF at(centre.x() * size.width(), centre.y() * size.height());
            FVDocActionManager::ActionInfo act;
            // A source link without one of ours at its centre adds an entry that cannot equal any
            // target, so the lists differ and the message shows where the link should have been.
            if (!view->getAnnotManager()->linkActionAt(at, page, &act))
                ourLinks << QStringLiteral("(none at %1,%2)").arg(at.x(), 0, 'f', 0).arg(at.y(), 0, 'f', 0);
            else if (act.type == FVDocActionManager::GotoPage)
                ourLinks << QStringLiteral("Page ") + QString::number(act.page);
            else
                ourLinks << QStringLiteral("URI ") + act.uri;
        }
        // Links of ours that no source link accounts for.
        int ourCount = 0;
        // The clicks above find missing and wrong links but not surplus ones, so ours are counted
        // as well. Adding the comparison counts 1 for a link and 0 for another kind of annotation.
        for (const fixdoc::Annotation& a : ours->annotations(page))
            ourCount += a.type == QLatin1String("Link");
        // Two links in the source and three of ours add one entry; with as many or fewer of ours
        // the loop does nothing, as a missing link has already shown up at its click.
        for (int extra = sourceLinks.size(); extra < ourCount; ++extra)
            ourLinks << QStringLiteral("(one more link)");
        // The two sides may list their links in a different order, so they are compared sorted. A
        // target that occurs twice must occur twice on both sides.
        sourceLinks.sort();
        ourLinks.sort();
        if (sourceLinks != ourLinks)
            faults << QStringLiteral("page %1 links: ours [%2], source [%3]")
                          .arg(page)
                          .arg(ourLinks.join(QStringLiteral(", ")), sourceLinks.join(QStringLiteral(", ")));
    }

    // Flattened to lines, the outlines are equal only if titles, depth, order and target pages
    // agree, and the message can print both in full.
    QStringList ourOutline, sourceOutline;
    flatten(ours->outline(), 0, &ourOutline);
    flatten(poppler->outline(), 0, &sourceOutline);
    if (ourOutline != sourceOutline)
        faults << QStringLiteral("outline: ours [%1], source [%2]")
                      .arg(ourOutline.join(QStringLiteral(" | ")), sourceOutline.join(QStringLiteral(" | ")));

    const fixdoc::DocInfo info = ours->docInfo();
    // Our keywords are a list and are joined without a separator. The marks are then taken out of
    // both sides, so "a, b" in the source and the entries "a" and "b" both end as "ab".
    const QList<QPair<QString, QString>> infos = {
        {info.title, poppler->info(QStringLiteral("Title"))},
        {info.author, poppler->info(QStringLiteral("Author"))},
        {info.subject, poppler->info(QStringLiteral("Subject"))},
        {info.keywords.join(QString()), poppler->info(QStringLiteral("Keywords"))}};
    for (const auto& i : infos) {
        // Keywords may be split at commas or semicolons.
        const QString mine = squeezed(i.first).remove(QRegularExpression(QStringLiteral("[,;]")));
        const QString theirs = squeezed(i.second).remove(QRegularExpression(QStringLiteral("[,;]")));
        if (mine != theirs)
            faults << QStringLiteral("document information: ours \"%1\", source \"%2\"").arg(i.first, i.second);
    }

    if (textOnly && QFileInfo(ofd).size() > 1.5 * QFileInfo(pdf).size())
        faults
            << QStringLiteral("size: OFD %1 bytes, PDF %2 bytes").arg(QFileInfo(ofd).size()).arg(QFileInfo(pdf).size());

    // Checked on the saved package, and added to the list like the other faults, so a breach of
    // the schemas does not hide what the comparisons found.
    const QStringList compliance = complianceFaults(ofd);
    if (!compliance.isEmpty())
        faults << QStringLiteral("compliance check fails: ") + compliance.join(QStringLiteral(", "));

    // One line each: the test's own message is cut at a length.
    for (const QString& f : faults)
        qWarning().noquote() << f;
    // Keeps the folder for faults that comparePage() knows nothing of, such as text or links, so
    // that the OFD named in the message can still be opened.
    if (!faults.isEmpty())
        m_keep = true;
    QVERIFY2(faults.isEmpty(),
             qPrintable(QStringLiteral("%1 (%2): %3 faults, listed above").arg(tag, ofd).arg(faults.size())));
}

void TestConvertLook::shadingsComeAsOnePicture_data()
{
    // The numbers are PDF's own shading types. Types 2 and 3, axial and radial, are not in the
    // table; radial ones have tests of their own below, where they have to stay shadings.
    QTest::addColumn<int>("type");
    QTest::newRow("function") << 1;
    QTest::newRow("free-form triangle mesh") << 4;
    QTest::newRow("lattice triangle mesh") << 5;
    QTest::newRow("Coons patch mesh") << 6;
    QTest::newRow("tensor patch mesh") << 7;
}

// A shading OFD cannot carry comes as one picture of its area that looks as pdftoppm draws it,
// not as thousands of small fills, and the conversion's note counts it.
void TestConvertLook::shadingsComeAsOnePicture()
{
    QFETCH(int, type);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QSKIP("pdftoppm (poppler-utils) is needed to compare with the source");
    const QString pdf = write(QStringLiteral("shading%1.pdf").arg(type), convfix::shadingsPdf({type}));
    QVERIFY(!pdf.isEmpty());
    const auto source = Document::open(pdf);
    QVERIFY(source);
    fixdoc::ConvertReport report;
    QString error;
    // The converted document is looked at as it is in memory, without being saved: the objects and
    // the report are what counts here.
    const auto ofd = Document::convertToOfd(*source, {1}, {}, &report, &error);
    QVERIFY2(ofd, qPrintable(error));
    const QList<fixdoc::PageObject> objects = ofd->pageObjects(1);
    int pictures = 0;
    for (const fixdoc::PageObject& o : objects)
        pictures += o.kind == fixdoc::PageObjectKind::Image;
    // The limit leaves room for a couple of objects beside the picture and still fails when the
    // shading was broken up into many small fills. The next line then asks for exactly one
    // picture.
    QVERIFY2(objects.size() <= 3, qPrintable(QStringLiteral("%1 page objects").arg(objects.size())));
    QCOMPARE(pictures, 1);
    const QString look = comparePage(*ofd, pdf, 1, QStringLiteral("shading%1").arg(type));
    QVERIFY2(look.isEmpty(), qPrintable(look));
    // The number in the report is checked first, then that it reaches the Chinese note a user gets
    // to read.
    QCOMPARE(report.pictureAreas, 1);
    QVERIFY2(FVDocManager::reportText(report).contains(QStringLiteral("1 处")),
             qPrintable(FVDocManager::reportText(report)));
}

// A clip glyph no outline can be had for clips by its box rather than not at all, and the
// report counts it for the dialog's note.
void TestConvertLook::unoutlinedClipGlyphClipsByItsBox()
{
    // The converted page is judged at two points: one inside the box that stands in for the glyph,
    // and one far from it that would be red if there were no clip at all.
    const QByteArray bytes = missingGlyphClipPdf();
    if (bytes.isEmpty())
        QSKIP("DejaVu Sans (fonts-dejavu-core) is missing");
    const QString pdf = write(QStringLiteral("missingglyph.pdf"), bytes);
    QVERIFY(!pdf.isEmpty());
    const auto source = Document::open(pdf);
    QVERIFY(source);
    fixdoc::ConvertReport report;
    QString error;
    auto converted = Document::convertToOfd(*source, {1}, {}, &report, &error);
    QVERIFY2(converted, qPrintable(error));
    QCOMPARE(report.boxedTextClips, 1);
    QVERIFY2(FVDocManager::reportText(report).contains(QStringLiteral("1 处文字裁剪")),
             qPrintable(FVDocManager::reportText(report)));
    const QString ofdPath = m_tmp.filePath(QStringLiteral("missingglyph.ofd"));
    QVERIFY2(converted->saveAs(ofdPath, &error), qPrintable(error));
    const auto ofd = Document::open(ofdPath, &error);
    QVERIFY2(ofd, qPrintable(error));
    const QImage page = ofd->render(1, 1.0).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!page.isNull());
    // At scale 1 a page is drawn at 96 pixels per inch, so a point measures 1.333 pixels. PDF
    // counts y from the bottom and the picture from the top, hence the 842 - 620 below.
    const double px = 96.0 / 72;
    // The glyph's box: 0.6 em from the origin (100, 600), from the descent to the ascent.
    const QColor inBox = page.pixelColor(int(118 * px), int((842 - 620) * px));
    // The box runs from x = 100 to 136 pt and 118 is its middle. The fill's red of 0.9 is about
    // 230 of 255 and its green of 0.1 about 26, so the limits of 200 and 60 leave room for
    // rounding.
    QVERIFY2(inBox.red() > 200 && inBox.green() < 60, qPrintable(inBox.name()));
    QCOMPARE(page.pixelColor(int(400 * px), int(400 * px)), QColor(Qt::white));
}

void TestConvertLook::hiddenTextOnVectorOutput_data()
{
    // The flags are a bit mask, kept as an int because paint() and render() take one. The second
    // column says whether the words have to be found in the PDF written with them.
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("words");
    QTest::newRow("text layer") << int(fixdoc::RenderDefault) << true;
    QTest::newRow("left out on request") << int(fixdoc::RenderDefault | fixdoc::RenderWithoutTextLayer) << false;
}

// A converted page painted on a PDF writer carries its words as text that is not seen; raster
// renders are not touched by it.
void TestConvertLook::hiddenTextOnVectorOutput()
{
    QFETCH(int, flags);
    QFETCH(bool, words);
    const auto source = Document::openData(convfix::qtTextPdf(1), QStringLiteral("text.pdf"));
    QVERIFY(source);
    QString error;
    const auto ofd = Document::convertToOfd(*source, {1}, {}, nullptr, &error);
    QVERIFY2(ofd, qPrintable(error));
    const QSizeF size = ofd->pageSize(1);
    // Paints the page into a PDF in memory with the given flags and returns its bytes, or none
    // when painting failed. It is called twice so that a page with the text layer can be held
    // against one without it.
    const auto writePdf = [&](int paintFlags) {
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        QPdfWriter w(&b);
        // At 96 dots per inch a painter unit equals a unit of our page, so the page is painted
        // without scaling.
        w.setResolution(96);
        // The page size is turned from 96ths of an inch into points, 96 units becoming 72.
        // ExactMatch keeps Qt from swapping it for a standard size that is merely close, and the
        // margins of 0 below keep the origin in the corner.
        w.setPageSize(QPageSize(size * (72.0 / 96.0), QPageSize::Point, QString(), QPageSize::ExactMatch));
        w.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&w);
        const bool painted = ofd->paint(&p, 1, paintFlags);
        // The writer finishes the file here, so `out` may be read only after this call.
        p.end();
        return painted ? out : QByteArray();
    };
    const QByteArray pdf = writePdf(flags);
    QVERIFY(!pdf.isEmpty());
    std::unique_ptr<Poppler::Document> read(Poppler::Document::loadFromData(pdf));
    QVERIFY(read && read->numPages() == 1);
    std::unique_ptr<Poppler::Page> page(read->page(0));
    // An empty rectangle asks poppler for the text of the whole page; simplified() then makes line
    // ends and runs of spaces into single spaces.
    const QString text = page->text(QRectF()).simplified();
    QCOMPARE(text.contains(QStringLiteral("Page 1 line 1: the quick brown fox jumps over the lazy dog")), words);
    QCOMPARE(text.contains(QStringLiteral("Page 1 line 40: the quick brown fox")), words);

    // Nothing of the text layer shows: the page looks as it does without it.
    std::unique_ptr<Poppler::Document> bare(
        Poppler::Document::loadFromData(writePdf(fixdoc::RenderDefault | fixdoc::RenderWithoutTextLayer)));
    QVERIFY(bare);
    std::unique_ptr<Poppler::Page> barePage(bare->page(0));
    // Both PDFs are drawn by the same renderer at the same resolution, so they are held to exact
    // equality and need no tolerance as pages from two renderers do.
    const QImage seen = page->renderToImage(100, 100), plain = barePage->renderToImage(100, 100);
    QVERIFY(!seen.isNull());
    QCOMPARE(seen.convertToFormat(QImage::Format_RGB32), plain.convertToFormat(QImage::Format_RGB32));

    // Raster renders are the same whatever the flag.
    QCOMPARE(ofd->render(1, 1.0, 0, QRectF(), flags), ofd->render(1, 1.0, 0, QRectF(), fixdoc::RenderDefault));
    // The same question for paint() on a picture: a painter working on pixels must give the same
    // result with the flags as without the text layer.
    QImage painted(size.toSize(), QImage::Format_RGB32);
    painted.fill(Qt::white);
    QPainter ip(&painted);
    QVERIFY(ofd->paint(&ip, 1, flags));
    ip.end();
    QImage bareImage(size.toSize(), QImage::Format_RGB32);
    bareImage.fill(Qt::white);
    // The painter is used again for the second picture, which works because it was ended on the
    // first.
    ip.begin(&bareImage);
    QVERIFY(ofd->paint(&ip, 1, fixdoc::RenderDefault | fixdoc::RenderWithoutTextLayer));
    ip.end();
    QCOMPARE(painted, bareImage);
}

void TestConvertLook::fontsStoredOnceAsFonts_data()
{
    // The number of fonts also goes into the file names of the test, so a new row with a number
    // already in use would write over that row's files. The CID-keyed fixture is already a subset,
    // and the check for a smaller size would mean nothing there.
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<int>("fonts");  // font programs the pages draw with
    QTest::addColumn<bool>("whole"); // the PDF embeds them whole: they come out cut down
    QTest::newRow("LaTeX-style paper") << convfix::paperPdf(3) << 2 << true;
    QTest::newRow("TrueType, Type 1, bare CFF")
        << convfix::fontLinesPdf(convfix::positionedWordLines(), {"F1", "F2", "F3"}, 14) << 3 << true;
    QTest::newRow("CID-keyed CFF") << cidCffPdf(noticeLines()) << 1 << false;
}

// Each font program the pages draw with is stored once, as a font a reader takes, cut down to
// the glyphs drawn (the fixtures embed whole fonts), and its words are drawn as text: no glyph
// outlines under invisible words.
void TestConvertLook::fontsStoredOnceAsFonts()
{
    QFETCH(QByteArray, pdf);
    QFETCH(int, fonts);
    QFETCH(bool, whole);
    // Any fixture comes back empty when its font file is missing, so one test here covers the
    // three rows.
    if (pdf.isEmpty())
        QSKIP("a URW, DejaVu or Noto CJK font file is missing");
    const QString path = write(QStringLiteral("fonts-%1.pdf").arg(fonts), pdf);
    const auto source = Document::open(path);
    QVERIFY(source);
    QList<int> pages;
    for (int i = 1; i <= source->pageCount(); ++i)
        pages << i;
    QString err;
    auto converted = Document::convertToOfd(*source, pages, {}, nullptr, &err);
    QVERIFY2(converted, qPrintable(err));
    const QString ofd = m_tmp.filePath(QStringLiteral("fonts-%1.ofd").arg(fonts));
    QVERIFY2(converted->saveAs(ofd, &err), qPrintable(err));
    QList<fixdoc::PackagePart> parts;
    QVERIFY2(fixdoc::readPackageParts(ofd, &parts, &err), qPrintable(err));
    int count = 0;
    qint64 bytes = 0;
    for (const fixdoc::PackagePart& p : parts) {
        // Fonts are found by the extension of the part's name; other parts of the package are
        // passed over.
        if (!p.name.endsWith(QLatin1String(".otf")) && !p.name.endsWith(QLatin1String(".ttf")))
            continue;
        ++count;
        bytes += p.data.size();
        // Qt has to accept the bytes as a font by themselves, which a bare CFF or Type 1 program
        // renamed to .otf would not ensure. The size of 12 has no bearing on the result.
        QVERIFY2(QRawFont(p.data, 12).isValid(), qPrintable(p.name));
    }
    // More parts than font programs would mean that a font was stored again, for instance once per
    // page; fewer would mean that one was lost.
    QCOMPARE(count, fonts);
    // The fonts together must stay under a quarter of the source: for a PDF of 800 KB that is less
    // than 200 KB. A font copied over whole would break this, since the fixtures consist largely
    // of font data.
    if (whole)
        QVERIFY2(bytes * 4 < pdf.size(), qPrintable(QStringLiteral("%1 bytes of fonts").arg(bytes)));
    const auto ours = Document::open(ofd, &err);
    QVERIFY2(ours, qPrintable(err));
    for (int page = 1; page <= ours->pageCount(); ++page) {
        // A single path or picture among the objects fails the page, because it would mean that
        // glyphs were drawn as something other than text.
        for (const fixdoc::PageObject& o : ours->pageObjects(page))
            QVERIFY2(o.kind == fixdoc::PageObjectKind::Text, qPrintable(QStringLiteral("page %1").arg(page)));
        // Text alone on the page: the ink is the text's.
        const QImage seen = ours->render(page, 0.5).convertToFormat(QImage::Format_Grayscale8);
        // Being text is not enough, as invisible words are text as well. Counting the dark pixels
        // shows that these words are really drawn.
        int ink = 0;
        for (int y = 0; y < seen.height(); ++y)
            for (int x = 0; x < seen.width(); ++x)
                ink += seen.constScanLine(y)[x] < 128;
        QVERIFY2(ink > 500, qPrintable(QStringLiteral("page %1: %2 dark pixels").arg(page).arg(ink)));
    }
}

void TestConvertLook::wordsReadAsPdftotextReads_data()
{
    QTest::addColumn<QString>("pdf");
    QTest::addColumn<QString>("skip");
    QTest::addColumn<QString>("someWord"); // a word pdftotext reads, to know the source was read
    const QString missing = QStringLiteral("a URW or DejaVu font file is missing");
    // Each font gets a document of its own, so that a failure names the kind of font program
    // concerned.
    for (const char* font : {"F1", "F2", "F3", "F5"}) {
        // Comparing with a QByteArray compares the characters; two plain char pointers would be
        // compared by address.
        const char* row = font == QByteArray("F1")   ? "TrueType"
                          : font == QByteArray("F2") ? "Type 1"
                          : font == QByteArray("F3") ? "bare CFF"
                                                     : "not embedded";
        const QByteArray bytes = convfix::fontLinesPdf(convfix::positionedWordLines(), {font}, 14);
        QTest::newRow(row) << write(QStringLiteral("words-%1.pdf").arg(QLatin1String(font)), bytes)
                           << (bytes.isEmpty() ? missing : QString()) << QStringLiteral("JavaScript");
    }
    const QByteArray paper = convfix::paperPdf(2);
    QTest::newRow("LaTeX-style paper") << write(QStringLiteral("words-paper.pdf"), paper)
                                       << (paper.isEmpty() ? missing : QString()) << QStringLiteral("Tracing");
    // The word to look for is the whole first line of noticeLines(), since Chinese has no spaces
    // to split it at.
    const QByteArray cjk = cidCffPdf(noticeLines());
    QTest::newRow("CID-keyed CFF") << write(QStringLiteral("words-cidcff.pdf"), cjk)
                                   << (cjk.isEmpty() ? QStringLiteral("Noto Sans CJK (fonts-noto-cjk) is missing")
                                                     : QString())
                                   << QStringLiteral("关于版式文档转换工作的通知");
}

// Words a PDF sets apart by position alone read back apart once converted: the page's text,
// as a select-all copy gives it, has pdftotext's words in pdftotext's order.
void TestConvertLook::wordsReadAsPdftotextReads()
{
    // Both texts are cut at white space and compared as lists of words, so a missing space, a
    // surplus one and a changed order all count, while the kind and amount of white space do not.
    QFETCH(QString, pdf);
    QFETCH(QString, skip);
    QFETCH(QString, someWord);
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is needed to read the source");
    QVERIFY(!pdf.isEmpty());
    const auto source = Document::open(pdf);
    QVERIFY(source);
    QList<int> pages;
    for (int i = 1; i <= source->pageCount(); ++i)
        pages << i;
    QString err;
    auto converted = Document::convertToOfd(*source, pages, {}, nullptr, &err);
    QVERIFY2(converted, qPrintable(err));
    const QString ofd = m_tmp.filePath(QFileInfo(pdf).completeBaseName() + QStringLiteral("-words.ofd"));
    QVERIFY2(converted->saveAs(ofd, &err), qPrintable(err));
    const auto ours = Document::open(ofd, &err);
    QVERIFY2(ours, qPrintable(err));
    const QRegularExpression space(QStringLiteral("\\s+"));
    for (int page = 1; page <= ours->pageCount(); ++page) {
        // Run without -layout, unlike in look(), so the tool gives its reading order. The form
        // feed it adds at the end falls away in the split.
        const QStringList theirs =
            run(QStringLiteral("pdftotext"),
                {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-f"), QString::number(page),
                 QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")})
                .split(space, Qt::SkipEmptyParts);
        // run() gives an empty text when the tool fails, and an empty text of ours would then
        // compare equal. The known word rules that out for the first page.
        if (page == 1)
            QVERIFY(theirs.contains(someWord));
        const QStringList mine = ours->pageString(page).split(space, Qt::SkipEmptyParts);
        // Joined again with single spaces, the words give one string for firstDifference(), which
        // can then show where a boundary is missing and what stands around it.
        const QString diff = firstDifference(mine.join(QLatin1Char(' ')), theirs.join(QLatin1Char(' ')));
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("page %1 words %2").arg(page).arg(diff)));
    }
    QVERIFY(complianceFaults(ofd).isEmpty());
}

void TestConvertLook::columnsReadDown_data()
{
    // The columns are listed in reading order, the rightmost first. The text expected back is this
    // very list, one column to a line.
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("one column") << QStringList{QStringLiteral("关于版式文档的通知")};
    // Columns of 7, 5 and 3 characters: their unequal lengths leave rows in which some columns
    // have nothing.
    QTest::newRow("three columns") << QStringList{QStringLiteral("第一列竖排文字"), QStringLiteral("第二列文字"),
                                                  QStringLiteral("第三列")};
    QTest::newRow("two characters") << QStringList{QStringLiteral("姓名")};
}

// Upright Chinese set in columns character by character (pdftotext reads them across, row by
// row) reads down each column, the columns right to left, and looks as the PDF does.
void TestConvertLook::columnsReadDown()
{
    QFETCH(QStringList, columns);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QSKIP("pdftoppm (poppler-utils) is needed to compare with the source");
    // The name holds just the number of columns, so the two rows with one column use the same
    // files. Each writes its own before reading them, which is enough as the rows run one after
    // the other.
    const QString pdf = write(QStringLiteral("stacked-%1.pdf").arg(columns.size()), convfix::stackedCjkPdf(columns));
    QVERIFY(!pdf.isEmpty());
    const auto source = Document::open(pdf);
    QVERIFY(source);
    QString err;
    auto converted = Document::convertToOfd(*source, {1}, {}, nullptr, &err);
    QVERIFY2(converted, qPrintable(err));
    const QString ofd = m_tmp.filePath(QStringLiteral("stacked-%1.ofd").arg(columns.size()));
    QVERIFY2(converted->saveAs(ofd, &err), qPrintable(err));
    const auto ours = Document::open(ofd, &err);
    QVERIFY2(ours, qPrintable(err));
    // Compared as it stands, white space included: a space between two characters or a wrong line
    // end between two columns already fails.
    QCOMPARE(ours->pageString(1), columns.join(QLatin1Char('\n')));
    const QString look = comparePage(*ours, pdf, 1, QStringLiteral("stacked-%1").arg(columns.size()));
    QVERIFY2(look.isEmpty(), qPrintable(look));
    QVERIFY(complianceFaults(ofd).isEmpty());
}

void TestConvertLook::denseTextNearItsSize_data()
{
    QTest::addColumn<QString>("shorter");
    QTest::addColumn<QString>("longer");
    QTest::addColumn<double>("pageGrowth"); // at most this times what each page more adds to the PDF
    // Words split where pdftotext splits them; else the characters in order (a gap between a
    // Chinese and a Latin run in fonts of their own is not read as a space).
    QTest::addColumn<bool>("words");
    QTest::addColumn<QString>("skip");
    // Ten pages lie between the two lengths. The difference in size is what those pages cost,
    // without the parts that a document pays for once.
    const QByteArray paper2 = convfix::paperPdf(2), paper12 = convfix::paperPdf(12);
    QTest::newRow("LaTeX-style paper") << write(QStringLiteral("dense-paper2.pdf"), paper2)
                                       << write(QStringLiteral("dense-paper12.pdf"), paper12)
                                       // Every word's place is written, where TeX gives the gaps.
                                       << 2.0 << true
                                       << (paper2.isEmpty() ? QStringLiteral("a URW font file is missing") : QString());
    // Both lengths start from the same seed, so the longer report contains the shorter one's pages
    // and adds ten.
    const QByteArray report2 = chineseReportPdf(2), report12 = chineseReportPdf(12);
    QString why;
    const QString office = officePdf(kChineseReportScript, QStringLiteral("report"), &why);
    // No shorter one: the whole file is what LibreOffice users compare.
    QTest::newRow("Chinese report from LibreOffice") << QString() << office << 1.5 << false << why;
    QTest::newRow("Chinese report") << write(QStringLiteral("dense-report2.pdf"), report2)
                                    << write(QStringLiteral("dense-report12.pdf"), report12) << 1.5 << true
                                    << (report2.isEmpty() ? QStringLiteral("Noto Serif CJK (fonts-noto-cjk) is missing")
                                                          : QString());
}

// Pages dense with text convert to at most half as much again as the PDF, and each page more
// adds little more than it adds to the PDF (the fonts, stored once, aside); they read back word
// for word as pdftotext reads the source and look as it does.
void TestConvertLook::denseTextNearItsSize()
{
    QFETCH(QString, shorter);
    QFETCH(QString, longer);
    QFETCH(double, pageGrowth);
    QFETCH(bool, words);
    QFETCH(QString, skip);
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QSKIP("pdftoppm and pdftotext (poppler-utils) are needed to compare with the source");
    QVERIFY(!longer.isEmpty());
    // Index 0 is for the shorter document and 1 for the longer, which is also the value that `k`
    // takes in the loop.
    qint64 sizes[2] = {0, 0};
    // Without a shorter document the loop starts at 1 and just the longer one is converted.
    for (int k = shorter.isEmpty() ? 1 : 0; k < 2; ++k) {
        const QString pdf = k ? longer : shorter;
        const auto source = Document::open(pdf);
        QVERIFY(source);
        QList<int> pages;
        for (int i = 1; i <= source->pageCount(); ++i)
            pages << i;
        QString err;
        auto converted = Document::convertToOfd(*source, pages, {}, nullptr, &err);
        QVERIFY2(converted, qPrintable(err));
        const QString ofd = m_tmp.filePath(QFileInfo(pdf).completeBaseName() + QStringLiteral(".ofd"));
        QVERIFY2(converted->saveAs(ofd, &err), qPrintable(err));
        sizes[k] = QFileInfo(ofd).size();
        // The shorter document is there for its size; text, looks and compliance are checked on
        // the longer one.
        if (!k)
            continue;
        // With no shorter document the size of an empty path is 0, so pdfMore becomes the whole
        // PDF. The check on growth below steps over that case.
        const qint64 pdfBytes = QFileInfo(longer).size(), pdfMore = pdfBytes - QFileInfo(shorter).size();
        QVERIFY2(sizes[1] <= pdfBytes * 3 / 2,
                 qPrintable(QStringLiteral("OFD %1 bytes, PDF %2 bytes").arg(sizes[1]).arg(pdfBytes)));
        // For example, with PDFs of 100 and 300 KB and OFDs of 120 and 400 KB the pages added cost
        // 280 KB against 200, within a growth of 1.5, which allows 300. The whole, 400 against 450
        // allowed, passes as well.
        QVERIFY2(shorter.isEmpty() || sizes[1] - sizes[0] <= pdfMore * pageGrowth,
                 qPrintable(QStringLiteral("the pages past the first two: OFD %1 bytes, PDF %2 bytes")
                                .arg(sizes[1] - sizes[0])
                                .arg(pdfMore)));
        const auto ours = Document::open(ofd, &err);
        QVERIFY2(ours, qPrintable(err));
        QCOMPARE(ours->pageCount(), source->pageCount());
        const QRegularExpression space(QStringLiteral("\\s+"));
        const QStringList theirs = run(QStringLiteral("pdftotext"),
                                       {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")})
                                       .split(space, Qt::SkipEmptyParts);
        // Shows that the tool did read the source: an empty text from a failed run would otherwise
        // be compared as if it were the truth.
        QVERIFY(theirs.size() > 100);
        QStringList mine;
        for (int page = 1; page <= ours->pageCount(); ++page)
            mine += ours->pageString(page).split(space, Qt::SkipEmptyParts);
        // Where words do not count, the pieces are joined without spaces, so just the characters
        // and their order have to agree.
        const QString diff = words ? firstDifference(mine.join(QLatin1Char(' ')), theirs.join(QLatin1Char(' ')))
                                   : firstDifference(mine.join(QString()), theirs.join(QString()));
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("words %1").arg(diff)));
        // One page from the inside stands for the document, which keeps the test short. It needs a
        // document of at least two pages.
        const QString look = comparePage(*ours, pdf, 2, QStringLiteral("dense-%1").arg(QFileInfo(pdf).baseName()));
        QVERIFY2(look.isEmpty(), qPrintable(look));
        QVERIFY(complianceFaults(ofd).isEmpty());
    }
}

void TestConvertLook::radialShadingsLookAsSource_data()
{
    // The two circles (x y r, pt) on a 200 x 100 pt page; each pair with every Extend.
    QTest::addColumn<QByteArray>("coords");
    QTest::addColumn<QByteArray>("extend");
    // The circles are chosen for where the radius reaches 0. In "apart, shrinking" it is 30 - 22
    // s, which is 0 at s = 1.36, so the cone extended past its end closes at x = 163 pt, still on
    // the page, and nothing may be drawn to the right of that.
    const QList<QPair<const char*, QByteArray>> circles{
        {"apart, growing", "50 50 10 150 50 25"},
        {"apart, shrinking", "40 50 30 130 50 8"},
        {"apart, one a point", "40 30 0 150 60 20"},
        {"overlapping", "80 50 20 115 40 30"},
        {"nested", "100 50 10 100 50 40"},
        {"nested, off centre", "90 55 5 100 50 40"},
        {"nested, shrinking", "100 50 40 110 50 10"},
    };
    // The first flag extends the shading before its first circle and the second one past its last.
    // With the seven pairs of circles this makes 28 rows.
    const QList<QPair<const char*, QByteArray>> extends{
        {"neither", "false false"}, {"before", "true false"}, {"after", "false true"}, {"both", "true true"}};
    for (const auto& c : circles)
        for (const auto& e : extends)
            QTest::addRow("%s, extended %s", c.first, e.first) << c.second << e.second;
}

// A radial shading looks as pdftoppm draws it for any two circles and either side extended: the
// cone between circles apart, larger s over smaller, nothing where the radius would be below 0.
void TestConvertLook::radialShadingsLookAsSource()
{
    QFETCH(QByteArray, coords);
    QFETCH(QByteArray, extend);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QSKIP("pdftoppm (poppler-utils) is needed to compare with the source");
    // The operator fills the current clip, here the whole page, so what shows is shaped by the
    // circles and the two extend flags alone.
    const QByteArray content = "/Sh0 sh";
    const QByteArray bytes =
        handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R"
                     " /Resources << /Shading << /Sh0 5 0 R >> >> >>",
                     "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
                     "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [" + coords + "] /Extend [" + extend
                         + "] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.9 0] /C1 [0 0 0.6] /N 1 >> >>"});
    // Makes a file name of the row's name: "apart, growing, extended both" becomes
    // radial-apart-growing-extended-both, so a failing row's pictures can be told apart.
    const QString tag = QStringLiteral("radial-%1")
                            .arg(QString::fromLatin1(QTest::currentDataTag()))
                            .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]+")), QStringLiteral("-"));
    const QString pdf = write(tag + QStringLiteral(".pdf"), bytes);
    QVERIFY(!pdf.isEmpty());
    const auto source = Document::open(pdf);
    QVERIFY(source);
    QString err;
    auto converted = Document::convertToOfd(*source, {1}, {}, nullptr, &err);
    QVERIFY2(converted, qPrintable(err));
    const QString ofd = m_tmp.filePath(tag + QStringLiteral(".ofd"));
    QVERIFY2(converted->saveAs(ofd, &err), qPrintable(err));
    const auto ours = Document::open(ofd, &err);
    QVERIFY2(ours, qPrintable(err));
    // Kept as a shading, not a picture of it.
    bool picture = false;
    // The looks could not tell a shading from a good picture of it, so the kinds of the objects
    // are checked as well.
    for (const fixdoc::PageObject& o : ours->pageObjects(1))
        picture = picture || o.kind == fixdoc::PageObjectKind::Image;
    QVERIFY(!picture);
    const QString look = comparePage(*ours, pdf, 1, tag);
    QVERIFY2(look.isEmpty(), qPrintable(look));
}

void TestConvertLook::radialShadingSameInEveryRender_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("part of the page") << QStringLiteral("region");
    QTest::newRow("page turned") << QStringLiteral("turned");
    QTest::newRow("painter of a high-DPI screen") << QStringLiteral("dpr");
}

// The cone of a radial shading lies where it does in the whole page's render also when a view
// renders a part of the page, turns it, or paints it on a screen of two pixels per unit.
void TestConvertLook::radialShadingSameInEveryRender()
{
    // No outside renderer is needed here: our render of the whole page is the measure, and
    // radialShadingsLookAsSource() is what ties that one to the source.
    QFETCH(QString, how);
    const QByteArray content = "/Sh0 sh";
    // The references in the text, such as "5 0 R", go by the place in this list, so the shading
    // has to stay the fifth entry.
    const auto source = Document::openData(
        handMadePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R"
                     " /Resources << /Shading << /Sh0 5 0 R >> >> >>",
                     "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
                     "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [50 50 10 150 50 25] /Extend [false true]"
                     " /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.9 0] /C1 [0 0 0.6] /N 1 >> >>"}),
        QStringLiteral("cone.pdf"));
    QVERIFY(source);
    QString err;
    const auto ours = Document::convertToOfd(*source, {1}, {}, nullptr, &err);
    QVERIFY2(ours, qPrintable(err));
    const double scale = 2;
    const QImage whole = ours->render(1, scale).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!whole.isNull());
    // The painter case compares with the whole page as it is; the other two replace `expected`
    // with a cut or turned copy.
    QImage expected = whole, got;
    if (how == QLatin1String("region")) {
        // Most of the page's lower right: the cone's wide end and what extends past it.
        const QRectF region(100, 50, 150, 80);
        // The region is in units of the page, not in pixels. At scale 2 it matches the rectangle
        // at (200, 100) of 300 x 160 pixels in the whole render, which the next line cuts out.
        got = ours->render(1, scale, 0, region).convertToFormat(QImage::Format_RGB32);
        expected = whole.copy(QRectF(region.topLeft() * scale, region.size() * scale).toAlignedRect());
    } else if (how == QLatin1String("turned")) {
        got = ours->render(1, scale, 90).convertToFormat(QImage::Format_RGB32);
        // A positive angle turns a picture clockwise in Qt, since its y axis points down; render()
        // is expected to turn the page the same way for 90.
        expected = whole.transformed(QTransform().rotate(90));
    } else {
        // The picture has the full number of pixels but tells the painter that two of them make
        // one unit. paint() is given no scale, so the shading comes out in the right place only if
        // it takes the device's ratio into account.
        got = QImage(whole.size(), QImage::Format_RGB32);
        got.setDevicePixelRatio(scale);
        got.fill(Qt::white);
        QPainter p(&got);
        QVERIFY(ours->paint(&p, 1));
        p.end();
        got.setDevicePixelRatio(1);
    }
    QVERIFY(!got.isNull());
    // differingShare() looks at the shared area alone, so without this a result that is too small
    // would pass on the part it has.
    QCOMPARE(got.size(), expected.size());
    // Compared with a tolerance and not for equality, because turning or cutting may move edges by
    // a fraction of a pixel. A cone in the wrong place goes well beyond that.
    const double share = differingShare(got, expected, nullptr);
    QVERIFY2(share < kPageShare, qPrintable(QStringLiteral("%1 % of pixels differ").arg(share, 0, 'f', 2)));
}

// The macro supplies main() with the application object that fonts and painting need. The class is
// declared in a source file, so the output of moc has to be included after it.
QTEST_MAIN(TestConvertLook)
#include "tst_fixdoc_convertlook.moc"
