#pragma once
// The one place that knows what a secret is: which store keys hold one, and
// which parts of a push target are one. Everything that shows, logs or
// stores settings asks here.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>

namespace klaxor {

class SettingsStore;

namespace secrets {

// What a secret is shown as.
inline constexpr QStringView kMask = u"***";

// Store keys whose values hold secrets: the push targets (their tokens and
// keys), the MQTT and the SIP passwords, the SIM's PIN, and a broker address with a user
// or password in it (never used, but kept as a secret all the same).
inline constexpr std::array<QStringView, 5> kSecretKeys{u"push", u"mqttpassword", u"mqtt", u"sippassword", u"simpin"};
bool isSecretKey(QStringView key);

// A push target "SCHEME://[USERINFO@]HOST[/PATH][?QUERY]" in its parts, as
// written (not decoded, and the host's case kept: a Pushover token is the
// host). scheme is lower case; empty when the text has no "://".
struct TargetParts {
    QString scheme;
    QString userInfo;
    QString host;   // with its ":PORT"
    QString path;   // from the "/" after the host
    QString query;  // after "?", without it
};
TargetParts splitTarget(const QString &target);

// The secret parts of one push target: the user and password before "@" of
// every form, a Gotify target's application token (its last path part) and
// a Pushover target's application token (its host).
QStringList ofTarget(const QString &target);
// The target with each secret part shown as kMask.
QString maskTarget(const QString &target);
// A broker address with its user and password, if any, as kMask.
QString maskBroker(const QString &address);
// A stored value as it may be shown or logged: push targets one a line
// masked, any other secret key's value kMask when set.
QString shown(QStringView key, const QString &value);
// text with every occurrence of each secret replaced by kMask.
QString scrub(QString text, const QStringList &secrets);

// The store holds a secret: a push target with a secret part, or any
// other secret key with a value.
bool held(const SettingsStore &store);
// The store's file holds a secret and others than its owner may read it.
bool exposed(const SettingsStore &store);

}  // namespace secrets
}  // namespace klaxor
