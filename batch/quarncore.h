// quarncore: reads scanned answer sheets of paper examinations.
// The host's only include; link with -lquarncore. Host and library must be built with the same
// compiler and standard library: the entries pass standard-library types by reference.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/card_types.h"
#include "common/eapi_records.h"
#include "common/paper_result.h"
#include "common/registration_records.h"
#include "common/template_items.h"
#include "common/template_page.h"

#define QUARN_API __attribute__((visibility("default")))

// The library's version, "1.0.1".
QUARN_API const char* api_get_version();

// Reads the sheet-template JSON document at jsonPath and appends its template pages to `pages`,
// its optional-question groups to `subjChi` (merged side; sets isMerge), the score box of every
// subjective question item to `scoring` under the item's nID and, when qtNums is not null, the
// question-number records to *qtNums. Nothing is cleared first. `typeMap` maps the document's
// question types to the reader's and is consulted only for all-subjective sheets. Card types 6
// and 10 join the JSON file's folder to the image name of every page read.
// Returns:
//     0  success; also a document without a "pages" array, and a subjective question without
//        question numbers, which ends the reading (that page and later ones are not appended)
//    -1  card type other than 5, 6, 9, 10; card type 6 or 10 with a path without a folder part;
//        an optional question without question numbers
//  -100  the file cannot be opened or read, or is not JSON with an object at its root (a UTF-8
//        byte-order mark in front of the document is skipped)
//  -101  an element of "pages" is not an object
//  -102  a page without an integer "pageNo"
//  -103  a page without an "imge" object
//  -104  all-subjective sheet: an integer question "type" missing from typeMap
//  -105  all-subjective sheet: a text question "type" missing from typeMap
//  -106  a question "type" missing or neither an integer nor a text
//  -107  a piece of a question's "id" not all digits or beyond the int32 range
//  -108  a "scorebox" without an integer or text "type", with a "maxscore" or "Score" text that
//        does not convert (a "maxscore" of NaN or infinity included), or with a "limit" above
//        1000 for whole scores or tens and units
//  -200  "isAllSubjectCard" is 1 and typeMap is empty
// A code ends the reading at once: what was appended before stays, the page being read is not
// appended. Nothing throws out of the call.
QUARN_API int api_param_json(CARD_TYPE cardType, const char* jsonPath, std::map<int, int>& typeMap,
                             std::vector<preinfo::PaperTemplateInfo>& pages, preinfo::SubjChiInfo& subjChi,
                             std::map<int, preinfo::SocringArea>& scoring,
                             std::map<int, preinfo::QtNumInfo>* qtNums);

// The host's per-paper callback: the paper record (the library's, valid during the call) and the
// host's user pointer. Its return value is ignored. It runs on the host's thread, once per paper
// in paper order; while it runs no line of the library reaches standard output or standard error
// (lines of the paper workers are held and written when it returns).
using PaperCallback = int (*)(result::SinglePaperInfo&, void*);

// Processes a batch: every run of templates.size() consecutive images is one paper, its pages in
// any order and orientation. Calls back once per paper, in order, on the calling thread; each
// paper's own outcome is its record's nStatus (docs/records.md). level and flag have no effect.
// Returns:
//     0  the batch was read
//     2  an empty batch name, or one holding "/", "\\", "..", a control character (a line break,
//        a tab), or the name "." (names are refused before anything is written)
//     3  an empty save path
//     4  no template pages
//     5  no images
//     6  an image count that is not a multiple of the page count
//     7  the batch folder save_path/YYYYMMDD/batch (with its "error" folder, and "analysis" when
//        drawing) cannot be made, for example under a regular file; no scan is read
//    20  a template box outside its page or with a bad identifier, or an answer-area name holding
//        "/", "\\", ".." or a control character (names are refused before anything is written)
// A code other than 0 comes without any callback, and without output folders but for 7. Throws a
// char* text when the log folder or the model folder is missing or a template image cannot be
// read.
//
// Output files: every page image, answer area, stacked answer, drawing and "error" copy is written
// under a temporary name in its folder (".<name>.<pid>-<n>.part") and renamed into place once
// whole, so a file under its final name is always complete; a killed process leaves at most such
// temporary files, which may be deleted. Each paper takes a folder no other call has taken (also
// a call of the same batch name at the same time), so a re-run after a crash writes complete new
// papers beside the old ones. A paper whose own folder cannot be made, or one of whose page images
// or answer areas could not be written (a full disk, a file-size limit, a folder that takes no
// files), comes back with status 7, logged at Error naming each file; it gets no drawing,
// optional-question choices or answer-area results, as any paper of a non-zero status. A stack of
// a cut question that cannot be written gives status 7 too, its parts staying in the record as
// cut. So the files that the record of a paper of status 0 names exist and are complete. A
// drawing or an "error" copy that cannot be written is logged and the batch goes on; a paper whose
// scan could not be copied keeps that page's vecUrlAPath entry on the scan itself.
QUARN_API int api_processing_images(const char* batch, const char* save_path,
                                    const std::vector<preinfo::PaperTemplateInfo>& templates,
                                    preinfo::SubjChiInfo& subj, const std::vector<std::string>& images,
                                    LOG_LEAVE level, bool flag, CARD_TYPE type, PaperCallback callback, void* user);

// Re-reads the scans of one paper that failed in a batch: image i is the scan of template page i,
// so `images` holds exactly templates.size() paths in template-page order. Each image is
// registered against its own template page only: printed-mark card types (flag 1) by their
// marks; the others upright from the page's anchors, then with self-found text blocks, then from
// whole-page features, each result tested for plausibility. Calls back once with the paper's
// record (its status tells which page still did not register), as api_processing_images does.
// level and flag have no effect. Throws as api_processing_images does.
// Returns:
//     0  the paper was read again (its record's nStatus says whether every page registered)
//  2..5, 7, 20  as api_processing_images (7: no scan is read)
//     6  the image count is not exactly the page count (more images than template pages are
//        refused, not read)
QUARN_API int api_processing_error_images_self(const char* batch, const char* save_path,
                                               const std::vector<preinfo::PaperTemplateInfo>& templates,
                                               preinfo::SubjChiInfo& subj, const std::vector<std::string>& images,
                                               LOG_LEAVE level, bool flag, CARD_TYPE type, PaperCallback callback,
                                               void* user);

// Re-reads the scans of one paper from anchors marked by hand: image i (the scan of template page
// i, exactly templates.size() images) is registered from entry i of vecLocationInfoPt (the
// anchors as marked on the scan, in scan pixels) paired with entry i of vecLocationInfoMb (the
// same anchors on the template page, in template pixels): anchor points and cross marks (with the
// same sign) by distance, anchor areas by overlap and by their image features. For printed-mark
// card types (flag 1) vecLocationInfoMb is first replaced by the template pages' anchor points.
// An anchor area whose box cannot be cut from its image (reaching past it) is left out; the other
// anchors pair as usual. The transform is first the robust affine estimated from every pair
// recorded while pairing (each anchor's accepted partner and the farther candidates met before
// it), kept when it passes the plausibility checks (the shape of the scan outline it maps, and
// the template page's anchor points dark on the scan where it puts them). Otherwise it comes
// from the accepted pairs alone, without those checks: an exact affine from exactly three, a
// perspective transform from exactly four, the robust affine again from more. There is no
// callback: `out` is resized to the pages of the paper and receives one record per page, with
// every box of the template page in template-page pixels and what was read in it; it is not
// touched when a page cannot be registered. vecLocationInfoMb is empty when the call returns.
// Card type 0 writes check images mb_TT.jpg (template-side anchors on the template page) and
// pt_TT.jpg (scan-side anchors on the scan) into the batch folder.
// Returns:
//     0  every image registered and the paper was read
//  2..6, 20  as api_processing_error_images_self
//     7  the batch folder cannot be made (no scan is read), or every image registered but a page
//        image or answer area of the paper could not be written: `out` is filled all the same,
//        and may name such a file
//     9  the anchor lists do not hold one entry per template page, or an image could not be
//        registered for another reason than the two below (its template page image cannot be
//        read, the scan cannot be read, the transform from the pairs failed)
//    10  an anchor entry with fewer than 3 anchors, or fewer than 3 usable anchor pairs on an image
//    12  the usable anchor pairs of an image cover fewer than 3 quadrants of the page
// The first image that cannot be registered ends the call. level and flag have no effect.
// Throws as api_processing_images does.
QUARN_API int api_processing_error_images_hand(const char* batch, const char* save_path,
                                               const std::vector<preinfo::PaperTemplateInfo>& templates,
                                               preinfo::SubjChiInfo& subj, const std::vector<std::string>& images,
                                               std::vector<analysis::LocationResult>& vecLocationInfoMb,
                                               const std::vector<analysis::LocationResult>& vecLocationInfoPt,
                                               LOG_LEAVE level, bool flag, CARD_TYPE type,
                                               std::vector<eapi::SingleErrorPaperInfo>& out, void* user);

// Diagnostic: prints "system:" and "compiler:" lines naming the macros that identify the platform
// and the compiler the library was built for (on Linux "__linux__", and "__GNUC__" or
// "__clang__").
QUARN_API void api_cout_system_compiler();

// Diagnostic: prints the path, decodes the QR code of the image file with both code readers,
// prints both results and shows the image in a window until a key is pressed; without a display
// it prints the window's failure and returns at once. Always returns 0.
QUARN_API int api_mat_test(std::string path);

namespace quarn {
// api_boost_test's code for a folder that is not there afterwards.
constexpr int kBoostTestFolderMissing = 1;
}  // namespace quarn

// Diagnostic: makes the folder with all missing parents unless it exists and logs the path with
// " crate succ"; nothing is thrown.
// Returns:
//     0  the folder is there
//     1  the folder is not there afterwards (logged at Fatal with the file system's reason)
QUARN_API int api_boost_test(std::string path);
