// What the host program does around each library call: the library's console lines kept off
// standard output and the JSON lines written to the real one.
#pragma once

#include <exception>
#include <iostream>
#include <streambuf>
#include <string>

namespace quarnhost {

// The library writes its console log lines to standard output; while it runs they go to standard
// error (verbose) or nowhere, so that standard output carries the JSON lines alone.
class StdoutRedirect {
public:
    explicit StdoutRedirect(bool toStderr);
    ~StdoutRedirect();
    StdoutRedirect(const StdoutRedirect&) = delete;
    StdoutRedirect& operator=(const StdoutRedirect&) = delete;
    // The saved standard output, or -1.
    int saved() const { return saved_; }

private:
    int saved_ = -1;
};

// Writes to a file descriptor (the saved standard output).
class FdBuf : public std::streambuf {
public:
    explicit FdBuf(int fd) : fd_(fd) {}

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    int fd_;
};

// Runs call(lines), where `lines` is the stream the JSON lines go to (the real standard output
// when `json` is std::cout) while the library's console lines are kept off standard output (on
// standard error when verbose). Returns the call's code; an exception it threw is caught and its
// text left in `failure`.
template <class Call>
int call_captured(bool verbose, std::ostream& json, std::string& failure, Call call) {
    int code = 0;
    StdoutRedirect redirect(verbose);
    FdBuf buf(redirect.saved() >= 0 ? redirect.saved() : 1);
    std::ostream out(&buf);
    std::ostream& lines = &json == &std::cout ? out : json;
    try {
        code = call(lines);
    } catch (const char* text) {
        failure = text;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown exception";
    }
    out.flush();
    return code;
}

}  // namespace quarnhost
