// Return codes of the sheet-template reader (and of api_param_json).
#pragma once

namespace quarn {

constexpr int kTemplateOk = 0;
// Card type other than 5, 6, 9, 10; card type 6 or 10 with a path without a folder part; an
// optional question without question numbers.
constexpr int kTemplateBadArgument = -1;
// The file cannot be opened or read, or it is not JSON with an object at its root (also an
// empty file).
constexpr int kTemplateUnreadable = -100;
constexpr int kTemplatePageNotObject = -101;     // an element of "pages" is not an object
constexpr int kTemplatePageNoNumber = -102;      // a page without an integer "pageNo"
constexpr int kTemplatePageNoImage = -103;       // a page without an "imge" object
constexpr int kTemplateTypeIntUnmapped = -104;   // all-subjective sheet: integer "type" not in the map
constexpr int kTemplateTypeTextUnmapped = -105;  // all-subjective sheet: text "type" not in the map
constexpr int kTemplateTypeMissing = -106;       // question "type" missing or neither integer nor text
constexpr int kTemplateBadIds = -107;            // a piece of "id" not all digits or beyond int32
// "scorebox" without an integer or text "type", or with a number text that does not convert (or
// a "maxscore" text of NaN or infinity), or
// with a "limit" that asks for more cells than any score box holds.
constexpr int kTemplateBadScoreBox = -108;
constexpr int kTemplateNoTypeMap = -200;  // "isAllSubjectCard" is 1 and the type map is empty

// Internal: a subjective question without question numbers ends the reading with success.
constexpr int kTemplateStopReading = 1;

}  // namespace quarn
