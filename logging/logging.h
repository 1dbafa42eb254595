// The one program-wide logger: levels, handlers, formatters.
//
// Every user-visible message goes through `logging::logger()`. Handlers are
// attached to it; each has its own level and formatter. The logger's own
// level filters every handler at once (the log panel's level list sets it).
#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace logging {

// Numeric levels; any int is a level, these five have names.
enum Level : int {
    NOTSET = 0,
    DEBUG = 10,
    INFO = 20,
    WARNING = 30,
    ERROR = 40,
    CRITICAL = 50,
};

// "DEBUG" ... "CRITICAL"; other values give "Level <n>".
std::string level_name(int level);
// Inverse of level_name for the five names; throws core::KeyError otherwise.
int level_from_name(std::string_view name);
// The five named levels in rising order.
const std::vector<int>& named_levels();

// One message as handed to the handlers.
struct Record {
    int levelno = INFO;
    std::string levelname;
    std::string message;  // unformatted text, markers included
    std::chrono::system_clock::time_point created;
};

// Formats with a pattern holding "%(asctime)s", "%(levelname)s",
// "%(message)s" and "%(levelno)s"; any other text is kept as it stands.
class Formatter {
public:
    static constexpr const char* default_format = "%(asctime)s - %(levelname)s : %(message)s";

    explicit Formatter(std::string fmt = default_format);
    virtual ~Formatter() = default;

    virtual std::string format(const Record& record) const;
    // Local time as "YYYY-MM-DD HH:MM:SS,mmm".
    static std::string format_time(std::chrono::system_clock::time_point t);

    const std::string& pattern() const { return fmt_; }

private:
    std::string fmt_;
};

// Console formatter: "%(levelname)s - %(message)s" in the level's terminal
// colour, followed by the reset sequence. Unnamed levels give the bare text.
class CustomFormatter : public Formatter {
public:
    CustomFormatter();
    std::string format(const Record& record) const override;
    // Escape sequence that starts a line of this level ("" for unnamed levels).
    static std::string colour_of(int level);
    static constexpr const char* reset = "\x1b[0m";
};

// Base of every output. A subclass writes `emit`; `handle` filters by level.
class Handler {
public:
    Handler();
    virtual ~Handler() = default;
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;

    void set_level(int level) { level_ = level; }
    int level() const { return level_; }
    void set_formatter(std::shared_ptr<const Formatter> formatter);
    std::shared_ptr<const Formatter> formatter() const { return formatter_.load(); }

    // Emits the record when its level reaches the handler's level.
    void handle(const Record& record);
    std::string format(const Record& record) const { return formatter_.load()->format(record); }

protected:
    virtual void emit(const Record& record) = 0;

private:
    std::atomic<int> level_ = NOTSET;  // set by a window, read by every thread that logs
    // Replaced by a window while other threads log.
    std::atomic<std::shared_ptr<const Formatter>> formatter_;
};

// Writes each formatted record and a line break to a stream (std::cerr by
// default), one whole line at a time when several threads log.
class StreamHandler : public Handler {
public:
    explicit StreamHandler(std::ostream* stream = nullptr);

protected:
    void emit(const Record& record) override;

private:
    std::ostream* stream_;
    std::mutex mutex_;
};

class Logger {
public:
    explicit Logger(std::string name = "root");

    void set_level(int level) { level_ = level; }
    int level() const { return level_; }
    bool is_enabled_for(int level) const { return level >= level_; }

    void add_handler(std::shared_ptr<Handler> handler);
    void remove_handler(const std::shared_ptr<Handler>& handler);
    std::vector<std::shared_ptr<Handler>> handlers() const;

    void log(int level, std::string_view message);
    void debug(std::string_view m) { log(DEBUG, m); }
    void info(std::string_view m) { log(INFO, m); }
    void warning(std::string_view m) { log(WARNING, m); }
    void error(std::string_view m) { log(ERROR, m); }
    void critical(std::string_view m) { log(CRITICAL, m); }

    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::atomic<int> level_ = WARNING;  // set by a window, read by every thread that logs
    // Handlers may log or detach handlers while emitting (the log panel
    // processes window events), so emission walks a copy of the list.
    mutable std::recursive_mutex mutex_;
    std::vector<std::shared_ptr<Handler>> handlers_;
};

// The program-wide logger.
Logger& logger();

inline void debug(std::string_view m) { logger().debug(m); }
inline void info(std::string_view m) { logger().info(m); }
inline void warning(std::string_view m) { logger().warning(m); }
inline void error(std::string_view m) { logger().error(m); }
inline void critical(std::string_view m) { logger().critical(m); }

}  // namespace logging
