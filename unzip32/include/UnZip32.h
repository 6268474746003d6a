/* UnZip32.h: the extraction engine's C interface.
 *
 * One call of Wiz_SingleEntryUnzip opens one zip archive and extracts its
 * entries under a destination directory. Strings are NUL-terminated 8-bit
 * strings used unchanged (UTF-8 paths on POSIX systems). Every callback runs
 * on the calling thread, during the call; a null slot means "no callback".
 */
#ifndef UNZIP32_H
#define UNZIP32_H

#include <stdint.h>

/* The library is built with hidden symbols; these are the ones it exports.
 * UNZIP32_BUILDING is set only while the library itself is built. */
#if defined(_WIN32) || defined(__CYGWIN__)
#ifdef UNZIP32_BUILDING
#define UNZIP32_API __declspec(dllexport)
#else
#define UNZIP32_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define UNZIP32_API __attribute__((visibility("default")))
#else
#define UNZIP32_API
#endif

/* The version of this interface: major * 10000 + minor * 100 + patch.
 * Wiz_Version() gives the version of the library that is loaded; a library
 * of the same major version and at least this minor version has everything
 * declared here. */
#define UZ_VERSION_MAJOR 1
#define UZ_VERSION_MINOR 1
#define UZ_VERSION_PATCH 0
#define UZ_VERSION (UZ_VERSION_MAJOR * 10000 + UZ_VERSION_MINOR * 100 + UZ_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

/* The options record: fifteen 32-bit option fields, then the two paths.
 * All-zero options extract every entry with its folders, ask before replacing
 * a file and restore modification times. A value the engine does not
 * implement makes the call return UZ_BAD_ARGUMENTS with nothing written. */
typedef struct DCL {
  int32_t ListOnly;      /* 1: one message callback per entry, write nothing */
  int32_t TestOnly;      /* 1: read and verify every entry, write nothing */
  int32_t JunkFolders;   /* 1: drop folder names, extract into the destination itself */
  int32_t OverwriteMode; /* see UZ_OVERWRITE_*: what happens to an existing file */
  int32_t OnlyNewer;     /* 1: extract a file only when it is newer than the existing one */
  int32_t KeepFileTimes; /* 0: restore modification times; 1: leave the time of extraction */
  int32_t Quiet;         /* 0: report every entry; 1: report problems only; 2: report nothing */
  int32_t Threads;       /* 0: a worker per core, at most 16, and none for an archive of
                            one entry or a few small ones; 1: all on the calling thread;
                            n: n workers (to 64); never more workers than the archive has
                            entries, while one entry's decoding may still take that many */
  int32_t Reserved9;     /* must be 0 */
  int32_t Reserved10;    /* must be 0 */
  int32_t Reserved11;    /* must be 0 */
  int32_t Reserved12;    /* must be 0 */
  int32_t Reserved13;    /* must be 0 */
  int32_t Reserved14;    /* must be 0 */
  int32_t RestorePermissions; /* 1: stored permission bits minus setuid, setgid and sticky,
                                 always owner-readable and -writable; 0: the umask's */
  char *ArchivePath;          /* the archive to extract */
  char *ExtractDir;           /* the destination directory; it must exist */
} DCL, *LPDCL;

#define UZ_OVERWRITE_ASK 0    /* ask the replace callback (no callback: replace) */
#define UZ_OVERWRITE_ALWAYS 1 /* replace without asking */
#define UZ_OVERWRITE_NEVER 2  /* keep the existing file and skip the entry */

/* Answers of the replace callback. */
#define UZ_REPLACE_NO 0  /* keep the existing file; the entry is skipped */
#define UZ_REPLACE_YES 1 /* replace the file */

/* Answers of the password callback. Any answer but UZ_PASSWORD_ENTERED
 * means "no password": the entry is not extracted. */
#define UZ_PASSWORD_ENTERED 0 /* the buffer holds a NUL-terminated password */
#define UZ_PASSWORD_NONE 1    /* no password for this entry */
#define UZ_PASSWORD_TRIES 3   /* passwords asked for an entry at most, the first included */

typedef int32_t (*PrintCallbackFn)(char *text, uint32_t length);
typedef void (*SoundCallbackFn)(void);
typedef int32_t (*ReplaceCallbackFn)(const char *fileName);
typedef int32_t (*PasswordCallbackFn)(char *buffer, int32_t bufferSize, const char *prompt,
                                      const char *entryName);
/* One call per entry in list mode: uncompressed and compressed size, ratio in
 * per mille saved, month, day, year, hour, minute of the modification time, a
 * flag character ('d' folder, 'l' link, '-' file), the entry's name, the
 * method's name, the CRC-32 and whether the entry is encrypted. */
typedef void (*MessageCallbackFn)(uint64_t size, uint64_t compressedSize, uint32_t ratio,
                                  uint32_t month, uint32_t day, uint32_t year, uint32_t hour,
                                  uint32_t minute, char flag, const char *entryName,
                                  const char *methodName, uint32_t crc, char encrypted);
/* Called before each selected entry (one the include and exclude lists let
 * through); any answer but 0 cancels the call at once. */
typedef int32_t (*ServiceCallbackFn)(const char *entryName, uint64_t size);

/* The callback record: six slots, then figures the engine fills in for the
 * archive it has just handled. */
typedef struct USERFUNCTIONS {
  PrintCallbackFn print;
  SoundCallbackFn sound;
  ReplaceCallbackFn replace;
  PasswordCallbackFn password;
  MessageCallbackFn message;
  ServiceCallbackFn service;
  uint64_t EntryCount;          /* entries in the archive */
  uint64_t TotalSize;           /* their uncompressed bytes */
  uint64_t TotalCompressedSize; /* their compressed bytes */
  uint32_t CompressionFactor;   /* per mille saved by compression */
  uint32_t CommentLength;       /* bytes of the archive comment */
} USERFUNCTIONS, *LPUSERFUNCTIONS;

/* Result codes. A call returns the highest code of its entries; the numbers
 * are not an order of severity beyond that, so test a result with the
 * UZ_ENTRY_FAILED and UZ_ARCHIVE_FAILED macros below rather than with a
 * comparison. Codes 1 to 6 mean some entries failed and the others were
 * extracted; codes 7 to 10 mean the archive as a whole failed; 11 to 13
 * concern the call itself. Code 14 stands apart: it is returned for a damaged archive
 * whose entries were recovered and of which at least one was extracted (or
 * listed), whatever codes 1 to 6 its entries had; the print callback and the
 * extension's EntryResult (with a null entry name) say how many entries were
 * recovered and where the archive broke off. A damaged archive of which no
 * entry could be extracted returns UZ_BAD_ARCHIVE, with the reason. */
#define UZ_OK 0                 /* every selected entry extracted and verified */
#define UZ_SKIPPED 1            /* an entry was skipped: the existing file was kept */
#define UZ_UNSAFE_ENTRY 2       /* an entry was refused: its name or link was unsafe */
#define UZ_UNSUPPORTED_METHOD 3 /* an entry uses a compression method not decoded here */
#define UZ_PASSWORD 4           /* an encrypted entry had no or a wrong password */
#define UZ_BAD_DATA 5           /* an entry's data was damaged: CRC or size mismatch */
#define UZ_WRITE_ERROR 6     /* a file or folder could not be written: in the way, disk full, I/O */
#define UZ_BAD_DESTINATION 7 /* the destination is missing or not writable */
#define UZ_NO_ARCHIVE 8      /* the archive, or a part of a split one, is missing or unreadable */
#define UZ_BAD_ARCHIVE 9     /* not a zip archive, or truncated or damaged */
#define UZ_NO_MEMORY 10      /* memory ran out */
#define UZ_CANCELLED 11      /* the service or progress callback stopped the call */
#define UZ_BAD_ARGUMENTS 12  /* null records or strings, or an option value not implemented */
#define UZ_INTERNAL_ERROR 13 /* a fault the engine did not expect stopped the call */
#define UZ_DAMAGED_ARCHIVE                                              \
  14 /* the archive's directory was unusable: the entries that could be \
      * read from their local headers were extracted, the rest lost */

/* The archive was read and some of its entries failed or were skipped; the
 * others were extracted. */
#define UZ_ENTRY_FAILED(result) ((result) >= UZ_SKIPPED && (result) <= UZ_WRITE_ERROR)
/* The call extracted nothing it was asked to, or stopped on a fault: a bad
 * destination, a missing or unreadable archive, no memory, bad arguments,
 * an internal fault. A cancel (UZ_CANCELLED) and a recovered damaged
 * archive (UZ_DAMAGED_ARCHIVE) are neither. */
#define UZ_ARCHIVE_FAILED(result)                                                                  \
  (((result) >= UZ_BAD_DESTINATION && (result) <= UZ_NO_MEMORY) || (result) == UZ_BAD_ARGUMENTS || \
   (result) == UZ_INTERNAL_ERROR)

/* Extracts one archive. The include and exclude lists hold patterns with *, ?
 * and [...] wildcards; an entry is extracted when it matches one include
 * pattern (or there are none) and no exclude pattern. */
UNZIP32_API int32_t Wiz_SingleEntryUnzip(int32_t includeCount, char **includeList,
                                         int32_t excludeCount, char **excludeList, LPDCL options,
                                         LPUSERFUNCTIONS callbacks);

/* Optional extension: progress, a prompt cancel and the result of each entry.
 *
 * Wiz_SingleEntryUnzipEx does what Wiz_SingleEntryUnzip does and also calls
 * the functions of the extension record (any may be null; a null record is
 * no extension). Like every callback they run on the calling thread, during
 * the call.
 *
 * Progress is called once the first entry is under way, then whenever
 * UZ_PROGRESS_INTERVAL_MS milliseconds have passed or UZ_PROGRESS_BYTES bytes
 * were decoded since the last call, also in the middle of a long entry.
 * bytesDone counts the uncompressed bytes of the selected entries handled so
 * far, bytesTotal is their declared sum; entryName is the entry being
 * written, or the last one handed on (never null).
 * Any answer but 0 cancels: work already queued is dropped, an entry being
 * decoded stops at its next chunk and leaves no file, entries finished
 * before stay, and the call returns UZ_CANCELLED. Progress is not called
 * again after a cancel.
 *
 * EntryResult is called once for each selected entry whose outcome is known,
 * in entry order: with UZ_OK and a null reason when it was extracted (or
 * tested), else with its result code and a reason in English. An entry that
 * was being written when the call was cancelled is reported with
 * UZ_CANCELLED; entries the call never reached are not reported. When the
 * archive as a whole fails (missing, not a zip, a bad destination) it is
 * called once with a null entryName, the call's result and the reason.
 *
 * A full disk ends the call. The first entry, in entry order, that cannot be
 * written because the destination's file system (or the user's quota on it)
 * is full is reported with UZ_WRITE_ERROR and a reason that names its file,
 * and leaves no file; the entries before it are finished and stay. No entry
 * after it is tried: work already queued is dropped, and entries after it
 * that are being written stop, leave no file and are not reported (a file,
 * folder or link of theirs already in place stays and is reported).
 * EntryResult is then called once more with a null entryName, UZ_WRITE_ERROR
 * and the reason UZ_REASON_DISK_FULL, which tells this stop from other write
 * errors, and the call returns UZ_WRITE_ERROR (or a worse code an entry had). */
typedef int32_t (*ProgressCallbackFn)(void *context, uint64_t bytesDone, uint64_t bytesTotal,
                                      const char *entryName);
typedef void (*EntryResultCallbackFn)(void *context, const char *entryName, int32_t result,
                                      const char *reason);

/* The reason of the call with a null entryName after a full disk ended the
 * call; compare it with strcmp. */
#define UZ_REASON_DISK_FULL "the destination's disk is full"

typedef struct UZ_EXTENSION {
  uint32_t StructSize; /* sizeof(UZ_EXTENSION): fields beyond it are not read */
  void *Context;       /* passed unchanged to the functions below */
  ProgressCallbackFn Progress;
  EntryResultCallbackFn EntryResult;
} UZ_EXTENSION, *LPUZ_EXTENSION;

/* An extension record with its size set and every function null:
 *   UZ_EXTENSION extension = UZ_EXTENSION_INIT;
 *   extension.Progress = onProgress;
 * A record whose StructSize is smaller than this first version's (all four
 * fields) makes the call return UZ_BAD_ARGUMENTS with nothing written. */
#define UZ_EXTENSION_INIT \
  { (uint32_t)sizeof(UZ_EXTENSION), 0, 0, 0 }

/* The largest LZMA or xz dictionary and zstd window decoded: 256 MiB, four
 * times what xz -9, 7-Zip's LZMA at -mx9 and zstd's --ultra -22 and --long
 * presets use (64, 64 and 128 MiB), and the most a PPMd model may declare.
 * An entry that declares more is refused with UZ_UNSUPPORTED_METHOD. A
 * dictionary or model counts against the memory the entries in flight may
 * take together (24 MiB): an entry with a larger one is decoded with no
 * other beside it. */
#define UZ_MAX_DICTIONARY (256u << 20)

#define UZ_PROGRESS_INTERVAL_MS 100
#define UZ_PROGRESS_BYTES (4u << 20)

UNZIP32_API int32_t Wiz_SingleEntryUnzipEx(int32_t includeCount, char **includeList,
                                           int32_t excludeCount, char **excludeList, LPDCL options,
                                           LPUSERFUNCTIONS callbacks,
                                           const UZ_EXTENSION *extension);

/* An English sentence for a result code; never null. */
UNZIP32_API const char *Wiz_ResultMessage(int32_t result);

/* The UZ_VERSION of the library that is loaded. */
UNZIP32_API int32_t Wiz_Version(void);

#ifdef __cplusplus
}
#endif

#endif /* UNZIP32_H */
