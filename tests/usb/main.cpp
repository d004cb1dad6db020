// The tests run with umockdev's preload library, which ctest sets; run by hand, the program starts
// itself again with it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    const char* preload = getenv("LD_PRELOAD");
    if (!preload || !std::strstr(preload, "libumockdev-preload")) {
        std::string libraries = "libumockdev-preload.so.0";
        if (preload && *preload) libraries += std::string(":") + preload;
        setenv("LD_PRELOAD", libraries.c_str(), 1);
        const char* asan = getenv("ASAN_OPTIONS");
        std::string options = asan ? asan : "";
        if (options.find("verify_asan_link_order") == std::string::npos)
            options += std::string(options.empty() ? "" : ":") + "verify_asan_link_order=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        execv("/proc/self/exe", argv);
        std::perror("execv");
        return 127;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
