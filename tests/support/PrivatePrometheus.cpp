/*
 * Runs a Prometheus server as a child process and reads it back over its HTTP API with curl. Start
 * writes the configuration, picks a port and sets Api, which Samples and FiringAlerts build their
 * requests on, so it has to succeed before either is called. The destructor stops the process,
 * also after a Start that returned false.
 */
#include "support/PrivatePrometheus.h"

#include "support/Spawn.h"

#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <thread>

namespace
{

using namespace std::chrono_literals;

// A port that nothing listens at now.
int FreePort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 from the initialiser, which makes the kernel choose a free one; getsockname
    // then tells which. The probe is closed so that Prometheus can bind the port itself.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

} // namespace

PrivatePrometheus::~PrivatePrometheus()
{
    Stop(Pid);
}

bool PrivatePrometheus::Start(const std::string& Target, const std::string& Rules)
{
    const std::string config = Dir + "/prometheus.yml";
    std::ofstream file(config);
    file << "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n";
    if (!Rules.empty())
        file << "rule_files:\n  - \"" << Rules << "\"\n";
    file << "scrape_configs:\n  - job_name: talvek\n"
         << "    static_configs:\n      - targets: [\"" << Target << "\"]\n";
    // Closing flushes the text to disk before the new process reads it.
    file.close();
    const std::string listen = "127.0.0.1:" + std::to_string(FreePort());
    Api = "http://" + listen + "/";
    Pid = SpawnLogged({"prometheus", "--config.file=" + config,
                       "--storage.tsdb.path=" + Dir + "/data", "--web.listen-address=" + listen},
                      Log());
    // A hundred tries with 200 ms between them give the server at least 20 seconds.
    for (int i = 0; i < 100; ++i) {
        if (OutputOf({"curl", "-s", "--max-time", "1", Api + "-/ready"}).find("Ready") !=
            std::string::npos)
            return true;
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

std::map<long long, double> PrivatePrometheus::Samples(const std::string& Series) const
{
    // A range selector in an instant query returns the samples as scraped, with their own times,
    // not values evaluated at regular steps.
    const std::string answer =
        OutputOf({"curl", "-sS", "--max-time", "5", "--get", "--data-urlencode",
                  "query=" + Series + "[10m]", Api + "api/v1/query"});
    std::map<long long, double> samples;
    const nlohmann::json result = nlohmann::json::parse(answer)["data"]["result"];
    if (result.empty())
        return samples;
    // Only the first series is read, so Series should select just one. Each pair is a time in
    // seconds and a value as text: 1700000000.123 becomes the key 1700000000123, rounded because
    // the product may fall just short of it.
    for (const nlohmann::json& pair : result[0]["values"])
        samples[std::llround(pair[0].get<double>() * 1000)] = std::stod(pair[1].get<std::string>());
    return samples;
}

std::vector<std::string> PrivatePrometheus::FiringAlerts() const
{
    const std::string answer = OutputOf({"curl", "-sS", "--max-time", "5", Api + "api/v1/alerts"});
    std::vector<std::string> firing;
    // With exceptions off, an answer that is not JSON is discarded and gives an empty list.
    const nlohmann::json alerts = nlohmann::json::parse(answer, nullptr, false);
    if (alerts.is_discarded() || !alerts.contains("data"))
        return firing;
    for (const nlohmann::json& alert : alerts["data"]["alerts"])
        if (alert["state"] == "firing")
            firing.push_back(alert["labels"]["alertname"].get<std::string>());
    return firing;
}

std::string PrivatePrometheus::Log() const
{
    return Dir + "/prometheus.log";
}
