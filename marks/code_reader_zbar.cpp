// Code reader: one zbar scan. zbar's header stays in this file (its macros clash with ZXing's).
#include <memory>
#include <utility>

#include <zbar.h>

#include "marks/code_reader.h"

std::vector<std::string> decode_by_zbar(const cv::Mat& gray, int symbology) {
    std::vector<std::string> texts;
    // The loop keeps the returned temporary vector alive, so its texts can be moved out; the line
    // counts are dropped here.
    for (quarn::CodeSymbol& symbol : quarn::scan_code_symbols(gray, symbology))
        texts.push_back(std::move(symbol.text));
    return texts;
}

std::vector<quarn::CodeSymbol> quarn::scan_code_symbols(const cv::Mat& gray, int symbology) {
    std::vector<CodeSymbol> symbols;
    if (gray.empty() || gray.type() != CV_8UC1)
        return symbols;
    // zbar reads the pixels row after row without a stride.
    const cv::Mat pixels = gray.isContinuous() ? gray : gray.clone();

    // unique_ptr releases the scanner on every return path and when a conversion or an allocation
    // throws.
    std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)> scanner(
        zbar::zbar_image_scanner_create(), &zbar::zbar_image_scanner_destroy);
    // Every symbology is on by default: turn all off, then the one asked for on.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), static_cast<zbar::zbar_symbol_type_t>(symbology),
                                        zbar::ZBAR_CFG_ENABLE, 1);

    std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)> image(zbar::zbar_image_create(),
                                                                                   &zbar::zbar_image_destroy);
    // Y800 is plain 8-bit grey, one byte per pixel, the layout the type check above guarantees.
    zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image.get(), static_cast<unsigned>(pixels.cols), static_cast<unsigned>(pixels.rows));
    // The null cleanup handler leaves the bytes with pixels, so pixels must outlive image; it is
    // declared earlier and therefore destroyed later. total() equals the byte count because each
    // pixel is one byte.
    zbar::zbar_image_set_data(image.get(), pixels.data, pixels.total(), nullptr);

    // A negative result is a scan error and 0 means no symbol; both end as an empty list.
    if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0)
        return symbols;
    // The symbols belong to image, so their text is converted into found while image still exists.
    for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image.get()); symbol;
         symbol = zbar::zbar_symbol_next(symbol)) {
        CodeSymbol found;
        found.lines = zbar::zbar_symbol_get_quality(symbol);
        if (code_text_to_gb2312(zbar::zbar_symbol_get_data(symbol), zbar::zbar_symbol_get_data_length(symbol),
                                found.text))
            symbols.push_back(std::move(found));
    }
    return symbols;
}
