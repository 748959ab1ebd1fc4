// quelm-board submit: each file sent to a board, and the board's answer.
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "board.h"
#include "machine/host/host.h"

namespace quelm::board {

namespace {

// Why a board could not be reached, as a sentence: the library's own word
// for it ("Connection") says little to the one who typed the URL.
std::string unreachable(httplib::Error e) {
    using httplib::Error;
    switch (e) {
    case Error::Connection:
        return "no connection could be made (is the board running there, and is the address "
               "right?)";
    case Error::ConnectionTimeout:
        return "no connection within 10 s (the host does not answer)";
    case Error::Read:
        return "the board closed the connection or sent no answer within 60 s";
    case Error::Write:
        return "the connection broke while the replay was sent";
    case Error::SSLConnection:
        return "no TLS connection could be made";
    case Error::SSLServerVerification:
        return "its TLS certificate could not be verified";
    case Error::SSLLoadingCerts:
        return "the system's TLS certificates could not be read";
    default:
        return "the request failed (" + httplib::to_string(e) + ")";
    }
}

} // namespace

// Returns 0 when no file failed, 1 when at least one could not be read or was refused, and 2 for
// an unusable URL or a board that cannot be reached. A 2 ends the call at once, so later files are
// not sent.
int submit(const std::string& url, const std::vector<std::string>& files) {
    // http://host:port/prefix: the client takes the first part, the routes
    // go under the prefix (a board behind a proxy's path).
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos ||
        (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)) {
        std::fprintf(stderr,
                     "quelm-board: submit: the board's URL is http://... or https://..., not %s\n",
                     host::printable(url).c_str());
        return 2;
    }
    const size_t path = url.find('/', scheme + 3);
    std::string prefix = path == std::string::npos ? "" : url.substr(path);
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    // Without a path, path is npos and substr gives the whole URL.
    httplib::Client client(url.substr(0, path));
    client.enable_server_certificate_verification(true);
    // unreachable() quotes these 10 and 60 seconds in its messages, so change both together.
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(60, 0);

    int status = 0;
    for (const std::string& file : files) {
        const std::string shown = host::printable(file);
        std::string content, why;
        // One unreadable file does not stop the others; it only raises the exit status.
        if (!host::read_whole_file(file, MAX_REPLAY_BYTES, content, why)) {
            std::printf("%s: not sent: %s\n", shown.c_str(), host::printable(why).c_str());
            status = std::max(status, 1);
            continue;
        }
        // With no slash, npos + 1 wraps to 0 and the whole name is kept; "runs/a.bin" gives
        // "a.bin".
        const std::string name = file.substr(file.find_last_of('/') + 1);
        const httplib::MultipartFormDataItems items{
            {"replay", content, name, "application/octet-stream"}};
        const httplib::Result res = client.Post((prefix + "/api/v1/runs").c_str(), items);
        // An empty result means that no HTTP answer came at all. An error status such as 404 is
        // still a result and is handled below as a refusal of this file alone.
        if (!res) {
            std::fprintf(stderr, "quelm-board: submit: cannot reach %s: %s\n",
                         host::printable(url).c_str(), unreachable(res.error()).c_str());
            return 2;
        }
        // With exceptions off, a body that is not JSON becomes a discarded value, for which
        // is_object() is false; the reason then falls back to the status number.
        const nlohmann::json body = nlohmann::json::parse(res->body, nullptr, false);
        if (res->status == 201 && body.is_object() && body.contains("entries")) {
            // A run can hold several games, so one file may print several lines.
            for (const auto& e : body["entries"])
                std::printf("%s: accepted: %s by %s, rank %s (run %s)\n", shown.c_str(),
                            verify::grouped(e.value("score", 0u)).c_str(),
                            host::printable(e.value("initials", "")).c_str(),
                            std::to_string(e.value("rank", 0)).c_str(),
                            std::to_string(e.value("run", 0)).c_str());
            continue;
        }
        const std::string reason =
            body.is_object() && body.contains("error") && body["error"].is_string()
                ? body["error"].get<std::string>()
                : "the board answered " + std::to_string(res->status);
        std::printf("%s: refused (%d): %s\n", shown.c_str(), res->status,
                    host::printable(reason).c_str());
        status = std::max(status, 1);
    }
    return status;
}

} // namespace quelm::board
