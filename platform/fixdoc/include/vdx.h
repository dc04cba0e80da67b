/* C interface of the fixed-document engine.
 * Opaque handles; results are 0 for success unless a function says otherwise.
 * Inner page numbers count from 1 within one engine document; page units are 1/96 inch. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VDX_API __attribute__((visibility("default")))
#else
#define VDX_API
#endif

typedef struct vdx_document_s vdx_document_s;
typedef struct fz_page_s fz_page_s;
typedef struct fz_outline_s fz_outline_s;
typedef struct vdx_pixmap_s vdx_pixmap_s;
typedef struct vdx_sign_s vdx_sign_s;

/* Opening: init, append the whole file, open with its file name (suffix selects the format),
 * download finished. After a failed step the caller closes the document. */
VDX_API int vdx_document_url_init(vdx_document_s** doc);
VDX_API int vdx_document_url_append_data(vdx_document_s* doc, const unsigned char* data, long length);
VDX_API int vdx_document_url_open(vdx_document_s* doc, const char* fileNameUtf8);
VDX_API int vdx_document_url_download_finished(vdx_document_s* doc);
VDX_API void vdx_close_document(vdx_document_s* doc);
/* Current bytes of the document; the engine keeps them until the next call or close. <= 0: none. */
VDX_API long vdx_document_url_get_content(vdx_document_s* doc, unsigned char** data);

/* Pages */
VDX_API int vdx_count_pages(vdx_document_s* doc);
VDX_API fz_page_s* vdx_load_page(vdx_document_s* doc, int innerPage);
VDX_API void vdx_drop_page(fz_page_s* page);
VDX_API int vdx_document_get_page_box(vdx_document_s* doc, int innerPage, int boxType, int box[4]);

/* Pixmaps: 4 bytes per pixel, QImage RGB32 layout, rows packed. */
VDX_API int vdx_page_get_custom_pixmap(fz_page_s* page, float x, float y, float w, float h,
                                       float scale, float rotation, vdx_pixmap_s** out);
VDX_API vdx_pixmap_s* vdx_print_get_page_pixmap(vdx_document_s* doc, int innerPage, int second,
                                                float* clip4, int flags, float v1, float v2,
                                                float scalePercent, int r1, int r2);
VDX_API int vdx_pixmap_get_width(vdx_pixmap_s* pixmap);
VDX_API int vdx_pixmap_get_height(vdx_pixmap_s* pixmap);
VDX_API int vdx_pixmap_get_depth(vdx_pixmap_s* pixmap);
VDX_API unsigned char* vdx_pixmap_get_data(vdx_pixmap_s* pixmap);
VDX_API void vdx_drop_pixmap(vdx_document_s* doc, vdx_pixmap_s* pixmap);

/* Outline */
VDX_API fz_outline_s* vdx_outline_root(vdx_document_s* doc);
VDX_API fz_outline_s* vdx_outline_down(fz_outline_s* node);
VDX_API fz_outline_s* vdx_outline_next(fz_outline_s* node);
VDX_API const char* vdx_outline_get_title(fz_outline_s* node);
VDX_API int vdx_outline_get_pos(vdx_document_s* doc, fz_outline_s* node, int* innerPage, int* x, int* y);

/* Signatures inside OFD documents */
VDX_API long long vdx_pageno_2_pageid(vdx_document_s* doc, int innerPage);
VDX_API int vdx_pageid_2_pageno(vdx_document_s* doc, long long pageId);
VDX_API vdx_sign_s* vdx_get_sign(vdx_document_s* doc, int innerPage, int x, int y);
/* Every signature, also those without a stamp on a page: count, and the one at an index from 0. */
VDX_API int vdx_count_signs(vdx_document_s* doc);
VDX_API vdx_sign_s* vdx_get_sign_by_index(vdx_document_s* doc, int index);
VDX_API const char* vdx_sign_get_company(vdx_document_s* doc, vdx_sign_s* sign);
VDX_API const char* vdx_sign_get_dosign_date(vdx_document_s* doc, vdx_sign_s* sign);
/* 0 valid; 3 a protected file is missing, 4 the document changed after signing (the message
 * names the file); 5 the signature does not verify; 8 it cannot be verified (format or
 * algorithm unknown); 1 no such signature, 2 no seal component. */
VDX_API int vdx_verify(vdx_document_s* doc, void* sealFunctionTable, vdx_sign_s* sign, int flag);
VDX_API char* vdx_get_error_msg(vdx_document_s* doc, int code);
VDX_API void vdx_free(void* p);
VDX_API int vdx_get_doc_sign_data(vdx_document_s* doc, vdx_sign_s* sign, long long* length, char* buffer);
VDX_API int vdx_get_doc_sign_value_dat_content(vdx_document_s* doc, vdx_sign_s* sign, long long* length, char* buffer);

#ifdef __cplusplus
}

class QByteArray;
/* As vdx_document_url_append_data with the whole file at once, the bytes shared rather than
 * copied: a large document is never held twice. */
VDX_API int vdx_document_url_set_bytes(vdx_document_s* doc, const QByteArray& data);
#endif
