#pragma once

#include <QString>
#include <QStringView>
#include <compare>
#include <optional>

// A TCP port an agent can be reached on, 1 to 65535. Only the parser makes one, so a Port is
// never 0 (the system would pick the port) and never out of range.
class Port {
public:
    // The port a text names: blanks (spaces, tabs) around it and a final carriage return are
    // dropped, and what is left must be ASCII digits for a number from 1 to 65535. Absent for
    // anything else: 0, a sign, another kind of space, a list or a range is no port.
    static std::optional<Port> parse(QStringView text);
    // The same rule for a number read from one of the installer's own files.
    static std::optional<Port> ofNumber(qint64 number);

    quint16 number() const { return number_; }
    // As it is written wherever a port goes: plain decimal digits.
    QString text() const { return QString::number(number_); }

    friend auto operator<=>(const Port&, const Port&) = default;

private:
    explicit Port(quint16 number) : number_(number) {}
    quint16 number_;
};
