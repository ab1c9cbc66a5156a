#pragma once
// A personnel CSV of n persons in the named layout with awkward fields:
// quoted names with quotes and commas, Chinese names, a quoted line break,
// over-long names, repeated user ids and card numbers. The rows it expects
// to be refused come back with their line numbers.
#include <cstdio>
#include <string>
#include <vector>

struct ImportCsv {
    std::string text;
    std::vector<std::pair<size_t, std::string>> refused;  // line, words of the reason
};

inline ImportCsv MakeImportCsv(int n) {
    ImportCsv out;
    out.text =
        "Enable,UserId,Username,Card_type,ID_Number,Card_Number,Private_PIN,door1Allowed,"
        "door2Allowed,Gender,Valid_Start_Date,Valid_End_Date,Virtual_Number,Sip_Number,"
        "account,Cellphone\r\n";
    size_t line = 2;
    char buf[512];
    for (int i = 1; i <= n; ++i) {
        int uid = i % 1000 == 0 ? i - 1 : i;
        int card = i % 500 == 250 ? i - 1 : i;
        std::string name;
        if (i % 997 == 0)
            name = std::string(70, 'L');
        else if (i % 3 == 0)
            name = "张伟" + std::to_string(i);
        else if (i % 3 == 1)
            name = "\"O\"\"Brien, Dan " + std::to_string(i) + "\"";
        else
            name = "Name " + std::to_string(i);
        const char* phone = i % 2000 == 1 ? "\"13\n9\"" : "139";
        std::snprintf(buf, sizeof buf,
                      "1,u%05d,%s,0,\"A,%d\",%08d,1234,1,1,%d,20240101080000,20251231,%d,"
                      "192.168.1.20:5062,%d,%s\r\n",
                      uid, name.c_str(), i, card, i % 2, i, i % 7, phone);
        if (i % 997 == 0)
            out.refused.push_back({line, "Username too long"});
        else if (i % 1000 == 0)
            out.refused.push_back({line, "user id"});
        else if (i % 500 == 250)
            out.refused.push_back({line, "card number"});
        out.text += buf;
        line += i % 2000 == 1 ? 2 : 1;
    }
    return out;
}
