// SPDX-License-Identifier: MIT
// Writes cidbox(1): cidbox_man_page TEMPLATE OUTPUT. The build runs it.
#include "app.h"
#include "man_page.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#ifndef CIDBOX_VERSION
#error "CIDBOX_VERSION must name the project version"
#endif

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: cidbox_man_page TEMPLATE OUTPUT\n";
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in)
            throw std::runtime_error(std::string("cannot read ") + argv[1]);
        std::ostringstream templ;
        templ << in.rdbuf();
        cidbox::cli::Action action;
        const auto app = cidbox::cli::makeApp(action);
        const std::string page = cidbox::cli::fillManPage(templ.str(), *app, CIDBOX_VERSION);
        // Written beside the output and renamed, so that a failed run leaves no half page.
        const std::string tmp = std::string(argv[2]) + ".tmp";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << page;
            out.close();
            if (!out)
                throw std::runtime_error("cannot write " + tmp);
        }
        if (std::rename(tmp.c_str(), argv[2]) != 0)
            throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& e) {
        std::cerr << "cidbox_man_page: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
