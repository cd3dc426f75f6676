#include "checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "music_measure.h"
#include "s3m_writer.h"

namespace {

// One pass of the scroll message: 823 characters, 20 frames each at 60 frames/s.
const double kPassSeconds = 823 * 20 / 60.0;

struct Verdict {
    bool ok = true;
    void check(bool good, const char* what, const std::string& figure, const char* bound)
    {
        std::printf("  %-38s %-24s %s%s\n", what, figure.c_str(), good ? "ok, " : "FAILS: ", bound);
        ok = ok && good;
    }
};

std::string fmt(const char* format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string clock_time(double seconds)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%05.2f", static_cast<int>(seconds) / 60, std::fmod(seconds, 60.0));
    return buf;
}

}  // namespace

bool check_module(const std::vector<uint8_t>& file, const Song* song)
{
    std::string error;
    Render mix;
    // well past a pass, and on for half a minute after the jump back
    if (!render_module(file, 2 * kPassSeconds, 30, -1, false, mix, error)) {
        std::fprintf(stderr, "gen_music: %s\n", error.c_str());
        return false;
    }
    Verdict v;
    const bool loops = mix.loop_at >= 0;
    const double body_end = loops ? mix.loop_at : static_cast<double>(mix.count()) / kMixRate;
    std::printf("  (a pass of the message lasts %s)\n", clock_time(kPassSeconds).c_str());
    v.check(body_end >= kPassSeconds, loops ? "time to the jump back" : "length (no jump back)",
            clock_time(body_end), "at least one pass of the message");
    v.check(loops && !mix.ended && mix.loop_to > 0 && mix.order_start[mix.loop_to] > 0,
            "jumps back into its body", loops ? "to order " + std::to_string(mix.loop_to) + " at " +
            clock_time(mix.order_start[mix.loop_to]) : "never", "past the opening");
    if (song) v.check(mix.loop_to == song->loop_to, "jumps to the first chorus",
                      "order " + std::to_string(mix.loop_to), "as composed");

    int peak = 0;
    for (int16_t x : mix.frames) peak = std::max(peak, std::abs(static_cast<int>(x)));
    v.check(peak <= 31000, "peak", fmt("%.2f dBFS", 20 * std::log10(peak / 32768.0)), "below -0.5 dBFS");

    std::vector<double> all = level_curve(mix, 0, static_cast<double>(mix.count()) / kMixRate);
    double quietest = all.empty() ? -200 : *std::min_element(all.begin(), all.end());
    v.check(quietest >= -40, "quietest 3 s, across the jump", fmt("%.1f dBFS", quietest), "above -40 dBFS");
    std::vector<double> body = level_curve(mix, 30, body_end);
    double p95 = percentile(body, 0.95), p10 = percentile(body, 0.10);
    v.check(p95 - p10 >= 4, "3 s levels after 0:30, 95th - 10th",
            fmt("%.1f", p95) + fmt(" - %.1f", p10) + fmt(" = %.1f dB", p95 - p10), "at least 4 dB apart");
    double low = band_share(mix, 30, body_end, 0, 200);
    v.check(low <= 0.40, "energy below 200 Hz", fmt("%.1f %%", 100 * low), "at most 40 %");

    // Each channel alone, through the first pass and over the jump back.
    const double solo_seconds = body_end + 10;
    int cut_total = 0;
    std::string cut_where;
    for (int ch = 0; ch < kChannels; ++ch) {
        Render solo;
        if (!render_module(file, solo_seconds, -1, ch, false, solo, error)) return false;
        std::vector<double> cuts = cut_offs(solo, 300);
        cut_total += static_cast<int>(cuts.size());
        for (size_t i = 0; i < cuts.size() && i < 2; ++i)
            cut_where += " ch" + std::to_string(ch) + "@" + clock_time(cuts[i]);
        if (ch == CH_KICK || ch == CH_BASS)
            v.check(std::fabs(left_right_db(solo)) <= 0.5, ch == CH_KICK ? "kick, left against right" :
                    "bass, left against right", fmt("%+.2f dB", left_right_db(solo)), "centred within 0.5 dB");
        if (ch == CH_BASS) {
            Render smooth;
            if (!render_module(file, solo_seconds, -1, ch, true, smooth, error)) return false;
            double extra = energy_above_db(solo, 0, body_end, 7000) - energy_above_db(smooth, 0, body_end, 7000);
            v.check(extra <= 6, "bass above 7 kHz, against interpolated", fmt("%+.1f dB", extra), "at most 6 dB more");
        }
    }
    v.check(cut_total == 0, "notes cut off while sounding", std::to_string(cut_total) + cut_where, "none");

    if (song) {
        bool unique = true;
        for (size_t i = 0; i < song->patterns.size(); ++i)
            for (size_t j = i + 1; j < song->patterns.size(); ++j)
                unique = unique && pack_pattern(song->patterns[i]) != pack_pattern(song->patterns[j]);
        std::vector<int> order = song->order;
        std::sort(order.begin(), order.end());
        unique = unique && std::adjacent_find(order.begin(), order.end()) == order.end();
        v.check(unique, "patterns, each played once", std::to_string(song->patterns.size()), "none alike");
        // On a small speaker the bass is heard by its own attack: off the kick.
        int bass_notes = 0, on_kick = 0;
        for (const Pattern& p : song->patterns)
            for (int r = 0; r < kRows; ++r) {
                const Cell& b = p.cell[r][CH_BASS];
                if (b.ins != BASS || b.note == kCut) continue;
                ++bass_notes;
                on_kick += p.cell[r][CH_KICK].ins == KICK;
            }
        double share = bass_notes ? static_cast<double>(on_kick) / bass_notes : 0;
        v.check(share <= 0.1, "bass notes struck with a kick", fmt("%.1f %%", 100 * share), "at most 10 %");
        // The arpeggios keep out of the lead's register.
        std::vector<int> lead, arp;
        for (const Pattern& p : song->patterns)
            for (int r = 0; r < kRows; ++r) {
                const Cell& l = p.cell[r][CH_LEAD];
                if (l.ins == LEAD && l.note != kCut) lead.push_back(l.note);
                for (int ch : {CH_ARP, CH_ARP2}) {
                    const Cell& a = p.cell[r][ch];
                    if ((a.ins == PLUCK || a.ins == CHIP) && a.note != kCut) arp.push_back(a.note);
                }
            }
        std::sort(lead.begin(), lead.end());
        std::sort(arp.begin(), arp.end());
        int apart = lead.empty() || arp.empty() ? 0 : lead[lead.size() / 2] - arp[arp.size() / 2];
        v.check(apart >= 10, "arpeggios below the lead (medians)", std::to_string(apart) + " semitones",
                "at least 10");
    }
    if (error.empty() && !v.ok) std::fprintf(stderr, "gen_music: the module is out of bounds (see above)\n");
    return v.ok;
}
