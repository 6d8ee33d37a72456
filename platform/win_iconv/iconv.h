/* iconv for Windows, which has none: POSIX iconv's three calls for the encodings that MDB Tools'
 * library and the project name (UTF-8, UCS-2LE, UTF-16LE and the single-byte code pages), with
 * glibc's answers: a character that the target lacks, or bytes that are not a character of the
 * source, stop the conversion with EILSEQ; an input cut inside a character with EINVAL; a full
 * output with E2BIG. No //TRANSLIT or //IGNORE. Builds on Linux use the C library's iconv. */
#ifndef KXCONVERT_WIN_ICONV_H
#define KXCONVERT_WIN_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* iconv_t;

/* (iconv_t)-1 with errno EINVAL for a name it does not know. */
iconv_t iconv_open(const char* tocode, const char* fromcode);
size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf, size_t* outbytesleft);
int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif
