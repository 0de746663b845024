// Database events (POST_EVENT) received by one attachment. The alerts arrive on the thread that
// owns the object, through its event loop, each with the number of posts since the last alert.
#ifndef DBKIT_FBEVENTS_H
#define DBKIT_FBEVENTS_H

#include "dbkit/FbDatabase.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

class TFbEvents : public QObject, public IFbAttachmentUser
{
    Q_OBJECT
public:
    explicit TFbEvents(TFbDatabase* database = nullptr, QObject* parent = nullptr);
    ~TFbEvents() override;

    TFbDatabase* database() const { return m_database; }
    void setDatabase(TFbDatabase* database);
    QStringList events() const { return m_events; }
    // Changing the names of registered events registers the new ones.
    void setEvents(const QStringList& names);

    // Starts listening (connecting the database when needed).
    void registerEvents();
    void unregisterEvents();
    bool registered() const { return !m_groups.empty(); }

    void attachmentEnding(bool lost) override;

    struct Group;

signals:
    void eventAlert(const QString& name, int count);

private:
    void queue(Group& group);
    void delivered(Group* group);
    void cancelAll(bool callServer);

    QPointer<TFbDatabase> m_database;
    QStringList m_events;
    std::vector<std::unique_ptr<Group>> m_groups;
};

#endif // DBKIT_FBEVENTS_H
