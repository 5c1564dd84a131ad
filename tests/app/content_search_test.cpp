#include <QTest>
class ContentSearchTest : public QObject { Q_OBJECT };
QTEST_MAIN(ContentSearchTest)
#include "content_search_test.moc"
