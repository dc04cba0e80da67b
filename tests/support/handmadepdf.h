// PDF files written object by object, for tests that need what no PDF writer at hand makes.
#ifndef FV_TEST_HANDMADEPDF_H
#define FV_TEST_HANDMADEPDF_H

#include <QByteArray>
#include <QList>

// A PDF of the given objects (bodies without "n 0 obj"), object 1 the catalog, with a correct
// cross-reference table; `trailerExtra` adds trailer entries (e.g. "/Info 9 0 R").
inline QByteArray handMadePdf(const QList<QByteArray>& objects, const QByteArray& trailerExtra = QByteArray())
{
    QByteArray out = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R " + trailerExtra
           + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// One 300 x 200 pt page saying "Hello" in Helvetica, neither signed nor encrypted.
inline QByteArray helloPdf()
{
    const QByteArray content = "BT /F1 24 Tf 60 100 Td (Hello) Tj ET";
    return handMadePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

#endif
