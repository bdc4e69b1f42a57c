#pragma once

// The goal table at the end of a benchmark's console report. On a shared machine a run can be
// slowed for a while, so each benchmark is judged on its fastest repetition (wall time).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hv::bench {

class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0)
                continue;
            // The benchmark and its arguments, whatever its repetitions and time type.
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty())
                name += "/" + r.run_name.args;
            const double ms = r.real_accumulated_time * 1e3 / double(r.iterations);
            auto [it, fresh] = best_.try_emplace(name, Best{ms, {}});
            if (fresh || ms <= it->second.ms) {
                it->second.ms = ms;
                it->second.counters.clear();
                for (const auto& [key, c] : r.counters)
                    it->second.counters[key] = double(c);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Milliseconds of the fastest repetition.
    std::optional<double> ms(const std::string& name) const {
        const auto it = best_.find(name);
        return it == best_.end() ? std::nullopt : std::optional<double>(it->second.ms);
    }
    // A counter of the fastest repetition.
    std::optional<double> counter(const std::string& name, const std::string& key) const {
        const auto it = best_.find(name);
        if (it == best_.end())
            return std::nullopt;
        const auto c = it->second.counters.find(key);
        return c == it->second.counters.end() ? std::nullopt : std::optional<double>(c->second);
    }

    // One row: what, the value measured, the goal (value below it, or at least it), met or not.
    static void line(const std::string& what, std::optional<double> value, const char* unit,
                     double goal, bool atLeast = false) {
        if (!value) {
            std::printf("  %-52s %10s    (goal %s %g %s) NOT MEASURED\n", what.c_str(), "-",
                        atLeast ? ">=" : "<", goal, unit);
            return;
        }
        const bool met = atLeast ? *value >= goal : *value < goal;
        std::printf("  %-52s %10.2f %-2s (goal %s %g %s) %s\n", what.c_str(), *value, unit,
                    atLeast ? ">=" : "<", goal, unit, met ? "MET" : "NOT MET");
    }

private:
    struct Best {
        double ms;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Best> best_;
};

inline std::optional<double> ratio(std::optional<double> a, std::optional<double> b) {
    if (!a || !b || *b <= 0)
        return std::nullopt;
    return *a / *b;
}

// Runs the benchmarks; with the console report (the default) prints the goals after it.
inline int runWithGoals(int argc, char** argv,
                        const std::function<void(const GoalReporter&)>& goals) {
    bool ownFormat = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        ownFormat |= a.rfind("--benchmark_format=", 0) == 0 && a != "--benchmark_format=console";
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (ownFormat) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        GoalReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        std::printf("\nGoals (fastest repetition, wall time):\n");
        goals(reporter);
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace hv::bench
