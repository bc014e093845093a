/*
 * Writes anchor lists to the log through QLOG. log_eapi2_info frames the list and hands each entry
 * to log_entry, which takes points, then areas, then crosses.
 */
#include "common/anchor_log.h"

#include "common/logger.h"

namespace {

constexpr const char* kEapi2Name = "tvk::log_eapi2_info";

}  // namespace

void log_template_info(const std::vector<preinfo::PaperTemplateInfo>& /*templates*/) {
    QLOG(Info) << "TODO ...";
}

namespace tvk {
namespace {

void log_box_anchor(const char* tag, const preinfo::ItemBase& anchor) {
    QLOG(Info) << tag;
    QLOG(Info) << anchor.box.centerx << " " << anchor.box.centery << " " << anchor.box.width << " "
               << anchor.box.height;
}

void log_entry(const analysis::LocationResult& entry, size_t index) {
    QLOG(Info) << "start " << index;
    for (const preinfo::LocationPoint& point : entry.vecLocationPoint) log_box_anchor("lcpt", point);
    for (const preinfo::LocationArea& area : entry.vecLocationArea) log_box_anchor("lcas", area);
    for (const preinfo::LocationCrossPoint& cross : entry.vecLocationCrossPoint) {
        QLOG(Info) << "lccs";
        // A cross logs its sign in place of a width and height, so its line has three values where
        // log_box_anchor writes four.
        QLOG(Info) << cross.box.centerx << " " << cross.box.centery << " " << cross.sign;
    }
    QLOG(Info) << "end";
}

}  // namespace

void log_eapi2_info(const std::vector<analysis::LocationResult>& anchors, int side) {
    QLOG(Debug) << kEapi2Name << " get in!";
    QLOG(Info) << side;
    QLOG(Info) << "size " << anchors.size();
    for (size_t i = 0; i < anchors.size(); ++i) log_entry(anchors[i], i);
    // Closes the whole list after each entry's own "end": two entries give three such lines, an
    // empty list just this one.
    QLOG(Info) << "end";
    QLOG(Debug) << kEapi2Name << " return " << 0;
}

}  // namespace tvk
