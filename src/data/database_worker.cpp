#include "data/database_worker.h"

#include "data/database/app_database.h"
#include "data/database/worker_activity.h"

#include <atomic>

namespace vovavev {

namespace {

thread_local const DatabaseWorker* currentWorker = nullptr;

// Tasks of every database worker of the process that are queued or running.
std::atomic<int> unfinishedTasks{0};

} // namespace

DatabaseWorker::WorkerScope::WorkerScope(const DatabaseWorker* worker) : m_previous(currentWorker) {
    currentWorker = worker;
}

DatabaseWorker::WorkerScope::~WorkerScope() {
    currentWorker = m_previous;
}

DatabaseWorker::DatabaseWorker() {
    // One thread that never expires: every statement of the file runs there, one after another.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
}

DatabaseWorker::~DatabaseWorker() = default;

void DatabaseWorker::taskQueued() {
    unfinishedTasks.fetch_add(1);
}

void DatabaseWorker::taskDone() {
    unfinishedTasks.fetch_sub(1);
}

bool databaseWorkersIdle() {
    return unfinishedTasks.load() == 0;
}

bool DatabaseWorker::onOwnWorker() const {
    return currentWorker == this;
}

DatabaseWorker& workerOf(AppDatabase& database) {
    return database;
}

} // namespace vovavev
