/*
 * Converts between calendar days, their text forms and the system clock. Dates built from parts or
 * from text go through DeAmd, which checks them and keeps a single day count; Amd turns that count
 * back into year, month and day for FormatarData. The offset from UTC comes from breaking the same
 * instant down twice, as local time and as UTC, and subtracting the two. Agora reads the clock
 * once, so the day and the time in a Momento belong to the same second.
 */
#include "common/calendario.h"

#include <algorithm>
#include <ctime>

namespace tracora {

namespace cr = std::chrono;

std::optional<Data> Data::DeAmd(int ano, int mes, int dia) {
    if (ano < 1 || ano > 9999) return std::nullopt;
    const cr::year_month_day amd{cr::year{ano}, cr::month{static_cast<unsigned>(mes)},
                                 cr::day{static_cast<unsigned>(dia)}};
    // Negative parts are caught on the int values, since the casts above could wrap them into a
    // month or day that ok() accepts.
    if (mes < 1 || dia < 1 || !amd.ok()) return std::nullopt;
    return Data(static_cast<std::int32_t>(cr::sys_days{amd}.time_since_epoch().count()));
}

std::optional<Data> Data::DeAaaammdd(std::string_view t) {
    if (t.size() != 8) return std::nullopt;
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        v[i] = t[i] - '0';
    }
    return DeAmd(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
}

cr::year_month_day Data::Amd() const {
    return cr::year_month_day{cr::sys_days{cr::days{dias_}}};
}

Data Data::MaisDias(std::int64_t dias) const {
    // Both limits are worked out once, on the first call. The sum is made in 64 bits, so a result
    // beyond 32 bits is clamped before it is narrowed.
    static const std::int32_t kMin = DeAmd(1, 1, 1)->Dias();
    static const std::int32_t kMax = DeAmd(9999, 12, 31)->Dias();
    const std::int64_t alvo = std::clamp<std::int64_t>(std::int64_t{dias_} + dias, kMin, kMax);
    return Data(static_cast<std::int32_t>(alvo));
}

static void DoisDigitos(std::string& s, unsigned v) {
    s += static_cast<char>('0' + v / 10 % 10);
    s += static_cast<char>('0' + v % 10);
}

std::string FormatarData(Data data) {
    const auto amd = data.Amd();
    const int ano = static_cast<int>(amd.year());
    std::string s;
    s.reserve(10);
    DoisDigitos(s, static_cast<unsigned>(amd.day()));
    s += '/';
    DoisDigitos(s, static_cast<unsigned>(amd.month()));
    s += '/';
    // DoisDigitos writes just the last two digits of its number, so the year goes out in halves:
    // 2024 as 20 and 24, 987 as 09 and 87.
    DoisDigitos(s, static_cast<unsigned>(ano / 100));
    DoisDigitos(s, static_cast<unsigned>(ano % 100));
    return s;
}

std::string FormatarHora(const Momento& m) {
    std::string s;
    s.reserve(8);
    DoisDigitos(s, static_cast<unsigned>(m.hora));
    s += ':';
    DoisDigitos(s, static_cast<unsigned>(m.minuto));
    s += ':';
    DoisDigitos(s, static_cast<unsigned>(m.segundo));
    return s;
}

// The C library's thread-safe conversions have other names and argument orders on Windows.
bool HoraLocal(std::time_t t, std::tm& local) {
#ifdef _WIN32
    return localtime_s(&local, &t) == 0;
#else
    return localtime_r(&t, &local) != nullptr;
#endif
}

namespace {

bool HoraUtc(std::time_t t, std::tm& utc) {
#ifdef _WIN32
    return gmtime_s(&utc, &t) == 0;
#else
    return gmtime_r(&t, &utc) != nullptr;
#endif
}

// The broken-down time as seconds, counted as if it were UTC.
long long SegundosComoUtc(const std::tm& t) {
    using namespace std::chrono;
    // std::tm counts years from 1900 and months from 0.
    const sys_days dia{year{t.tm_year + 1900} / month{static_cast<unsigned>(t.tm_mon + 1)} /
                       day{static_cast<unsigned>(t.tm_mday)}};
    return static_cast<long long>(dia.time_since_epoch().count()) * 86400 + t.tm_hour * 3600LL +
           t.tm_min * 60LL + t.tm_sec;
}

}  // namespace

long MinutosLesteUtc(std::time_t t) {
    std::tm local{}, utc{};
    if (!HoraLocal(t, local) || !HoraUtc(t, utc)) return 0;
    // The dates take part as well, so 22:00 local against 01:00 UTC of the next day gives -180.
    return static_cast<long>((SegundosComoUtc(local) - SegundosComoUtc(utc)) / 60);
}

Momento RelogioSistema::Agora() const {
    std::tm local{};
    HoraLocal(std::time(nullptr), local);
    Momento m;
    m.data = *Data::DeAmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    m.hora = local.tm_hour;
    m.minuto = local.tm_min;
    // A leap second may be reported as 60; it is held at 59.
    m.segundo = std::min(local.tm_sec, 59);
    return m;
}

}  // namespace tracora
