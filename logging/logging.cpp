/*
 * Log messages are filtered and formatted here, then handed to handlers. Logger::log builds a
 * record once, when the logger's level allows it, and passes it to a copy of the handler list.
 * Each handler checks its own level, formats the record through its current formatter and emits
 * it. Level names and terminal colours come from one table of five named levels.
 */
#include "logging/logging.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "core/errors.h"

namespace logging {

namespace {

struct NamedLevel {
    int level;
    const char* name;
    const char* colour;
};

// The entries are in rising level order, and named_levels keeps that order; the colour strings are
// terminal escape sequences.
constexpr std::array<NamedLevel, 5> named = {{
    {DEBUG, "DEBUG", "\x1b[33;90m"},
    {INFO, "INFO", "\x1b[38;5;39m"},
    {WARNING, "WARNING", "\x1b[33;20m"},
    {ERROR, "ERROR", "\x1b[31;20m"},
    {CRITICAL, "CRITICAL", "\x1b[31;1m"},
}};

const NamedLevel* find_level(int level) {
    auto it = std::find_if(named.begin(), named.end(), [&](const NamedLevel& n) { return n.level == level; });
    return it == named.end() ? nullptr : &*it;
}

void replace_all(std::string& text, std::string_view key, const std::string& value) {
    // The search resumes after the inserted value, so a value that itself contains the key is
    // never replaced again.
    for (size_t pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + value.size()))
        text.replace(pos, key.size(), value);
}

}  // namespace

std::string level_name(int level) {
    if (const NamedLevel* n = find_level(level)) return n->name;
    // An unnamed level such as 25 gives "Level 25".
    return "Level " + std::to_string(level);
}

int level_from_name(std::string_view name) {
    for (const NamedLevel& n : named)
        if (name == n.name) return n.level;
    throw core::KeyError("Unknown level: " + std::string(name));
}

const std::vector<int>& named_levels() {
    static const std::vector<int> levels = [] {
        std::vector<int> v;
        for (const NamedLevel& n : named) v.push_back(n.level);
        return v;
    }();
    return levels;
}

Formatter::Formatter(std::string fmt) : fmt_(std::move(fmt)) {}

std::string Formatter::format_time(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const std::time_t secs = system_clock::to_time_t(t);
    // This is the millisecond part of the time. For times before the epoch, % gives a negative
    // remainder, which is shifted into 0..999.
    auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000;
    if (ms < 0) ms += 1000;
    std::tm local{};
    localtime_r(&secs, &local);
    char buf[40];
    // strftime fills 19 characters, and ",mmm" is appended right after them, inside the 40-byte
    // buffer.
    const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(buf + n, sizeof buf - n, ",%03d", static_cast<int>(ms));
    return buf;
}

std::string Formatter::format(const Record& record) const {
    // The message goes in last so that a message holding "%(...)s" is not expanded.
    static constexpr std::string_view message_key = "%(message)s";
    std::string out;
    std::string_view rest = fmt_;
    // The pattern is split at each "%(message)s": the placeholders in the text before it are
    // filled in, then the raw message is appended. "%(levelname)s - %(message)s" with a WARNING
    // record gives "WARNING - " followed by the message.
    for (size_t pos; (pos = rest.find(message_key)) != std::string_view::npos;) {
        std::string head(rest.substr(0, pos));
        replace_all(head, "%(asctime)s", format_time(record.created));
        replace_all(head, "%(levelname)s", record.levelname);
        replace_all(head, "%(levelno)s", std::to_string(record.levelno));
        out += head;
        out += record.message;
        rest.remove_prefix(pos + message_key.size());
    }
    std::string tail(rest);
    replace_all(tail, "%(asctime)s", format_time(record.created));
    replace_all(tail, "%(levelname)s", record.levelname);
    replace_all(tail, "%(levelno)s", std::to_string(record.levelno));
    return out + tail;
}

CustomFormatter::CustomFormatter() : Formatter("%(levelname)s - %(message)s") {}

std::string CustomFormatter::colour_of(int level) {
    const NamedLevel* n = find_level(level);
    return n ? n->colour : "";
}

std::string CustomFormatter::format(const Record& record) const {
    // A record at an unnamed level skips both the pattern and the colour.
    if (!find_level(record.levelno)) return record.message;
    return colour_of(record.levelno) + Formatter::format(record) + reset;
}

Handler::Handler() : formatter_(std::shared_ptr<const Formatter>(std::make_shared<Formatter>("%(message)s"))) {}

void Handler::set_formatter(std::shared_ptr<const Formatter> formatter) {
    // A null formatter restores the default "%(message)s" one, so format() always has a formatter
    // to call.
    formatter_ = formatter ? std::move(formatter) : std::make_shared<Formatter>("%(message)s");
}

void Handler::handle(const Record& record) {
    // A handler at level 20 passes WARNING (30) and drops DEBUG (10).
    if (record.levelno >= level_) emit(record);
}

StreamHandler::StreamHandler(std::ostream* stream) : stream_(stream ? stream : &std::cerr) {}

void StreamHandler::emit(const Record& record) {
    const std::string line = format(record);
    // Formatting happens outside the lock; only the write and the flush are serialised, so lines
    // from several threads never interleave.
    const std::lock_guard lock(mutex_);
    *stream_ << line << '\n';
    stream_->flush();
}

Logger::Logger(std::string name) : name_(std::move(name)) {}

void Logger::add_handler(std::shared_ptr<Handler> handler) {
    std::lock_guard lock(mutex_);
    // Null handlers and handlers already attached are ignored, so no handler receives a record
    // twice.
    if (handler && std::find(handlers_.begin(), handlers_.end(), handler) == handlers_.end())
        handlers_.push_back(std::move(handler));
}

void Logger::remove_handler(const std::shared_ptr<Handler>& handler) {
    std::lock_guard lock(mutex_);
    handlers_.erase(std::remove(handlers_.begin(), handlers_.end(), handler), handlers_.end());
}

std::vector<std::shared_ptr<Handler>> Logger::handlers() const {
    std::lock_guard lock(mutex_);
    return handlers_;
}

void Logger::log(int level, std::string_view message) {
    // Records below the logger's own level are dropped here, whatever the handlers' levels.
    if (!is_enabled_for(level)) return;
    const Record record{level, level_name(level), std::string(message), std::chrono::system_clock::now()};
    // handlers() returns a copy taken under the lock, so a handler may attach or detach handlers
    // during this loop.
    for (const auto& handler : handlers()) handler->handle(record);
}

Logger& logger() {
    // Built on first use, named "root", with level WARNING.
    static Logger instance;
    return instance;
}

}  // namespace logging
