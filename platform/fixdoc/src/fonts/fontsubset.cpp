/*
 * Cuts a font program down to a set of glyphs, and separately reads which characters and advances
 * a program gives its glyphs. Cutting goes through HarfBuzz and reading through FreeType, with no
 * state kept between calls. Both work on face 0 of the bytes passed in, and give an empty result
 * when the program is empty or does not open.
 */
#include "fonts/fontsubset.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <hb-subset.h>
#include <hb.h>

namespace fixdoc {

namespace {

// Whether `face` has table `tag` with something in it.
bool hasTable(hb_face_t* face, hb_tag_t tag)
{
    // A missing table comes back as an empty blob, not null, so the length alone decides.
    hb_blob_t* t = hb_face_reference_table(face, tag);
    const bool has = hb_blob_get_length(t) > 0;
    hb_blob_destroy(t);
    return has;
}

} // namespace

QByteArray subsetFont(const QByteArray& program, const QSet<quint32>& glyphs)
{
    if (program.isEmpty())
        return QByteArray();
    // The blob borrows the bytes without copying, so `program` must stay unchanged until the face
    // is destroyed; the face holds its own reference to the blob.
    hb_blob_t* blob =
        hb_blob_create(program.constData(), unsigned(program.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    QByteArray out;
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    // Unreadable data gives an empty face rather than null, which shows as a glyph count of zero.
    if (input && hb_face_get_glyph_count(face) > 0) {
        hb_set_t* keep = hb_subset_input_glyph_set(input);
        hb_set_add(keep, 0);
        for (quint32 g : glyphs)
            hb_set_add(keep, g);
        // The characters of the kept glyphs: readers that look text up in the font find them.
        hb_font_t* font = hb_font_create(face);
        hb_set_t* all = hb_set_create();
        hb_face_collect_unicodes(face, all);
        hb_set_t* unicodes = hb_subset_input_unicode_set(input);
        for (hb_codepoint_t u = HB_SET_VALUE_INVALID; hb_set_next(all, &u);) {
            hb_codepoint_t g = 0;
            // Adding a character also keeps its glyph, so those of other glyphs are left out: with
            // 5 kept, a character mapped to 5 is added and one mapped to 6 is not.
            if (hb_font_get_nominal_glyph(font, u, &g) && hb_set_has(keep, g))
                hb_set_add(unicodes, u);
        }
        hb_set_destroy(all);
        hb_font_destroy(font);
        // Glyph indexes stay as they are: the pages already name them.
        hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
        if (hb_face_t* cut = hb_subset_or_fail(face, input)) {
            // A table HarfBuzz cannot read is left out rather than failing: the outlines must stay.
            bool outlines = true;
            for (hb_tag_t tag : {HB_TAG('C', 'F', 'F', ' '), HB_TAG('C', 'F', 'F', '2'), HB_TAG('g', 'l', 'y', 'f')})
                outlines = outlines && (!hasTable(face, tag) || hasTable(cut, tag));
            hb_blob_t* result = hb_face_reference_blob(cut);
            unsigned int len = 0;
            const char* data = hb_blob_get_data(result, &len);
            // Copies the bytes, which belong to the blob released next.
            if (outlines && data && len > 0)
                out = QByteArray(data, int(len));
            hb_blob_destroy(result);
            hb_face_destroy(cut);
        }
    }
    if (input)
        hb_subset_input_destroy(input);
    hb_face_destroy(face);
    return out;
}

CharMap unicodeGlyphs(const QByteArray& program)
{
    CharMap map;
    QHash<uint, quint32>& out = map.glyphs;
    FT_Library lib = nullptr;
    if (program.isEmpty() || FT_Init_FreeType(&lib) != 0)
        return map;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(program.constData()), FT_Long(program.size()), 0,
                           &face)
        == 0) {
        // Readers pick one of several Unicode tables each: only what they all agree on is kept.
        bool first = true;
        for (int i = 0; i < face->num_charmaps; ++i) {
            if (face->charmaps[i]->encoding != FT_ENCODING_UNICODE || FT_Set_Charmap(face, face->charmaps[i]) != 0)
                continue;
            QHash<uint, quint32> here;
            FT_UInt g = 0;
            // Intersects with the earlier tables: after 65→3, 66→4, a table with 65→3, 66→7 leaves
            // only 65→3. A character missing from `out` reads as 0, which never equals `g` here.
            for (FT_ULong c = FT_Get_First_Char(face, &g); g != 0; c = FT_Get_Next_Char(face, c, &g))
                if (first || out.value(uint(c)) == g)
                    here.insert(uint(c), quint32(g));
            out.swap(here);
            first = false;
        }
        for (quint32 g : qAsConst(out)) {
            FT_Fixed a = 0;
            // Unscaled advances are in font units, so no size need be set: 1024 at 2048 units per
            // em is stored as 0.5. Characters sharing a glyph measure it once.
            if (!map.advances.contains(g) && face->units_per_EM > 0
                && FT_Get_Advance(face, g, FT_LOAD_NO_SCALE, &a) == 0)
                map.advances.insert(g, double(a) / face->units_per_EM);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return map;
}

} // namespace fixdoc
