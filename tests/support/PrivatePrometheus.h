// A real Prometheus with a port and a folder of its own, scraping one
// target and evaluating its rules every second.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

class PrivatePrometheus
{
public:
    // Keeps its configuration, data and log in Dir.
    explicit PrivatePrometheus(std::string Dir) : Dir(std::move(Dir)) {}
    ~PrivatePrometheus();
    PrivatePrometheus(const PrivatePrometheus&) = delete;
    PrivatePrometheus& operator=(const PrivatePrometheus&) = delete;

    // Starts it scraping Target ("HOST:PORT") every second, with the alert
    // rules of the file Rules where given; false when it does not come up.
    bool Start(const std::string& Target, const std::string& Rules = "");
    // The raw samples it holds of a series over the last minutes: scrape
    // time in milliseconds to value.
    std::map<long long, double> Samples(const std::string& Series) const;
    // The names of the alerts firing now.
    std::vector<std::string> FiringAlerts() const;
    std::string Log() const;
    pid_t ProcessId() const { return Pid; }

private:
    std::string Dir;
    std::string Api; // "http://127.0.0.1:PORT/"
    pid_t Pid = -1;
};
