#include "archive/connection_string.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace vanta::archive {

namespace {

bool startsWithNoCase(std::string_view s, size_t at, std::string_view word) {
    if (s.size() < at + word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[at + i])) != word[i]) return false;
    return true;
}

// The length of "postgresql://" or "postgres://" at `at`, in any case, or 0. libpq itself
// takes only the lower-case scheme; an upper-case one is a URI all the same to a reader,
// and its password is hidden like any other.
size_t schemeLength(std::string_view s, size_t at = 0) {
    for (std::string_view scheme : {std::string_view("postgresql://"), std::string_view("postgres://")})
        if (startsWithNoCase(s, at, scheme)) return scheme.size();
    return 0;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool isPasswordKey(std::string_view key) {
    std::string k;
    for (char c : key) k += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return k == "password" || k == "sslpassword";
}

// Where passwords sit in a text: [begin, end) of each as written.
// - In a URI ("postgresql://user:secret@host/db?password=secret"), after the user up to
//   the last "@" before the host's end, so that a raw "@" inside the password hides all
//   of it; and as the value of the parameter "password" or "sslpassword" (its name may
//   be percent-encoded: libpq decodes it).
// - In "key=value" text, the value of those keys, plain or in single quotes.
// `within` is the end of the URI when it sits inside a longer message.
struct Span {
    size_t begin = std::string_view::npos, end = std::string_view::npos;
    bool uri = false;
};

void uriPasswordSpans(std::string_view s, size_t schemeAt, size_t uriEnd, std::vector<Span>& spans) {
    const size_t start = schemeAt + schemeLength(s, schemeAt);
    size_t authorityEnd = s.find_first_of("/?#", start);
    if (authorityEnd == std::string_view::npos || authorityEnd > uriEnd) authorityEnd = uriEnd;
    const size_t at = s.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (at != std::string_view::npos && at >= start) {
        const size_t colon = s.find(':', start);
        if (colon != std::string_view::npos && colon < at) spans.push_back({colon + 1, at, true});
    }
    size_t p = s.find('?', authorityEnd);
    if (p == std::string_view::npos || p >= uriEnd) return;
    while (p < uriEnd) {
        const size_t b = p + 1;
        // A second "?" typed for an "&" ("?host=lab?password=S") starts a parameter too, as
        // the one who typed it meant: libpq would read it into the value before it.
        size_t e = s.find_first_of("&#?", b);
        if (e == std::string_view::npos || e > uriEnd) e = uriEnd;
        const size_t eq = s.find('=', b);
        if (eq != std::string_view::npos && eq < e) {
            if (isPasswordKey(percentDecoded(s.substr(b, eq - b)))) spans.push_back({eq + 1, e, true});
        } else {
            // No "=" ("?passwordS3cret"): what follows the key's name is its value.
            const std::string decoded = percentDecoded(s.substr(b, e - b));
            for (std::string_view key : {std::string_view("sslpassword"), std::string_view("password")}) {
                if (!startsWithNoCase(decoded, 0, key)) continue;
                // The key's end as written (its letters may be percent-encoded).
                size_t k = b;
                for (size_t letters = 0; letters < key.size() && k < e; ++letters) k += s[k] == '%' ? 3 : 1;
                if (k < e) spans.push_back({k, e, true});
                break;
            }
        }
        if (e >= uriEnd || s[e] == '#') break;
        p = e;
    }
}

// `wholeConnection`: `s` is a connection string, not a message, so a password key without
// its "=" ("password S3cret", "passwordS3cret") is taken to be followed by its value. (In a
// message, "password authentication failed" is no password.)
void keywordPasswordSpans(std::string_view s, std::vector<Span>& spans, bool wholeConnection) {
    for (size_t p = 0; p < s.size(); ++p) {
        size_t keyLength = 0;
        if (startsWithNoCase(s, p, "sslpassword")) keyLength = 11;
        else if (startsWithNoCase(s, p, "password")) keyLength = 8;
        if (keyLength == 0) continue;
        if (p > 0 && (std::isalnum(static_cast<unsigned char>(s[p - 1])) || s[p - 1] == '_')) continue;
        size_t q = p + keyLength;
        while (q < s.size() && s[q] == ' ') ++q;
        if (q < s.size() && s[q] != '=' && wholeConnection) {
            size_t e = q;
            while (e < s.size() && !std::isspace(static_cast<unsigned char>(s[e]))) ++e;
            spans.push_back({q, e, false});
            p = e;
            continue;
        }
        if (q >= s.size() || s[q] != '=') continue;
        ++q;
        while (q < s.size() && s[q] == ' ') ++q;
        size_t e = q;
        if (q < s.size() && s[q] == '\'') {
            e = q + 1;
            while (e < s.size() && s[e] != '\'') e += (s[e] == '\\' ? 2 : 1);
            spans.push_back({q + 1, std::min(e, s.size()), false});
        } else {
            while (e < s.size() && !std::isspace(static_cast<unsigned char>(s[e])) && s[e] != '&' &&
                   s[e] != '#' && s[e] != '"')
                ++e;
            spans.push_back({q, e, false});
        }
        p = e;
    }
}

// Every password of a connection string, or of URIs and "password=" inside a message.
std::vector<Span> passwordSpans(std::string_view s, bool wholeConnection = true) {
    std::vector<Span> spans;
    if (schemeLength(s) > 0) {
        uriPasswordSpans(s, 0, s.size(), spans);
        return spans;
    }
    std::vector<Span> uris;
    for (size_t p = 0; p < s.size(); ++p) {
        if (schemeLength(s, p) == 0) continue;
        size_t e = s.find_first_of(" \t\r\n\"'<>", p);
        if (e == std::string_view::npos) e = s.size();
        uriPasswordSpans(s, p, e, uris);
        p = e;
    }
    keywordPasswordSpans(s, spans, wholeConnection);
    for (const Span& u : uris) {
        bool inside = false;
        for (const Span& k : spans) inside = inside || (u.begin <= k.begin && k.begin < u.end);
        if (!inside) spans.push_back(u);
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    // Overlaps (a key inside a URI's query) would be replaced twice.
    std::vector<Span> merged;
    for (const Span& sp : spans) {
        if (!merged.empty() && sp.begin < merged.back().end) {
            merged.back().end = std::max(merged.back().end, sp.end);
            continue;
        }
        merged.push_back(sp);
    }
    return merged;
}

}  // namespace

namespace {

std::string redacted(std::string_view text, bool wholeConnection) {
    std::string out(text);
    const auto spans = passwordSpans(text, wholeConnection);
    for (auto it = spans.rbegin(); it != spans.rend(); ++it)
        if (it->end > it->begin) out.replace(it->begin, it->end - it->begin, "***");
    return out;
}

}  // namespace

std::string redactedUrl(std::string_view connection) { return redacted(connection, true); }

std::string redactedText(std::string_view text, const std::vector<std::string>& secrets) {
    std::string out = redacted(text, false);
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        for (size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 3))
            out.replace(at, secret.size(), "***");
    }
    return out;
}

std::string withLibpqOptions(const std::string& connection, const std::vector<std::string>& options) {
    std::string out = connection;
    const bool uri = schemeLength(out) > 0;
    for (const std::string& option : options) {
        const std::string key = option.substr(0, option.find('=') + 1);
        if (out.find(key) != std::string::npos) continue;
        if (uri) out += (out.find('?') == std::string::npos ? "?" : "&") + option;
        else out += " " + option;
    }
    return out;
}

std::string passwordWritten(std::string_view connection) {
    const auto spans = passwordSpans(connection);
    if (spans.empty() || spans.front().end <= spans.front().begin) return "";
    return std::string(connection.substr(spans.front().begin, spans.front().end - spans.front().begin));
}

std::string passwordIn(std::string_view connection) {
    const auto spans = passwordSpans(connection);
    if (spans.empty() || spans.front().end <= spans.front().begin) return "";
    const std::string_view raw = connection.substr(spans.front().begin, spans.front().end - spans.front().begin);
    return spans.front().uri ? percentDecoded(raw) : std::string(raw);
}

std::string connectionForLibpq(std::string_view connection) {
    std::string out(connection);
    const size_t scheme = schemeLength(out);
    if (scheme == 0) return out;
    for (size_t i = 0; i < scheme; ++i) out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
    // libpq ends the password at the first "@": a raw "@" in it would send the rest of
    // the password to the name server as part of the host's name. The last "@" before
    // the host is the one that ends the user's part.
    size_t authorityEnd = out.find_first_of("/?#", scheme);
    if (authorityEnd == std::string::npos) authorityEnd = out.size();
    const size_t last = out.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (last == std::string::npos || last < scheme) return out;
    for (size_t at = out.find('@', scheme); at < last; at = out.find('@', at + 3)) {
        out.replace(at, 1, "%40");
        return connectionForLibpq(out);  // positions moved; again until one "@" is left
    }
    return out;
}

}  // namespace vanta::archive
