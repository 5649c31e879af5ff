// SliceLog.h - which route slices a run asked to load and to unload, in order, for the run's
// report. DefaultSliceLoader starts a new log when a run scene comes up; the log outlives the
// run scene (a City Service run ends back in the main menu), until the next run starts.
#pragma once

#include <string>
#include <vector>

struct SliceLog {
    static void clear();
    static void loaded(const std::string& slice);
    static void unloaded(const std::string& slice);
    static const std::vector<std::string>& loads();    // in the order asked
    static const std::vector<std::string>& unloads();  // in the order asked
};
