// Request URLs with escaped query values, for every manager.
//
//   std::string url = LMQueryBuilder(LMServiceConfig::statisticsRoot() + "extend.php")
//                         .add("userid", userId)          // numbers in decimal
//                         .add("name", "小明 & co")        // UTF-8, escaped as one component
//                         .addGb18030("search_name", text) // GB18030 bytes, escaped
//                         .url();
//   // -> ".../extend.php?userid=12&name=%E5%B0%8F%E6%98%8E%20%26%20co&search_name=..."
//
// Keys and values are escaped byte by byte as one URL component: everything but
// A-Z a-z 0-9 - . _ ~ becomes %XX, so "& = # + % ?" and spaces in outside text never add,
// cut or end parameters. Pairs keep the order they were added in. The base may already
// hold a query: pairs then follow it with "&" (nothing is added after a trailing "?" or
// "&").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class LMQueryBuilder {
public:
    explicit LMQueryBuilder(std::string base);

    LMQueryBuilder& add(std::string_view key, std::string_view value);
    LMQueryBuilder& add(std::string_view key, int64_t value);
    // The value's GB18030 bytes (a character GB18030 cannot hold becomes '?').
    LMQueryBuilder& addGb18030(std::string_view key, std::string_view value);
    // A value the caller has escaped already (such as an enciphered password made ready
    // for a URL); it is used as it is.
    LMQueryBuilder& addEscaped(std::string_view key, std::string_view escapedValue);

    const std::string& url() const { return url_; }

    // One URL component of UTF-8 text (or any bytes).
    static std::string escapeComponent(std::string_view text);
    // How the request core escapes a whole URL text: only what cannot stand in a URL
    // (space, controls, non-ASCII bytes, " < > \ ^ ` { | } and a '%' that does not begin
    // a %XX escape); reserved characters and existing %XX escapes are kept.
    static std::string escapeUrlText(std::string_view url);
    // escapeUrlText would return `url` as it is.
    static bool isEscapedUrlText(std::string_view url);

private:
    void separator();

    std::string url_;
};
