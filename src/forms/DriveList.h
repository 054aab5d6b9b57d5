#pragma once

#include <QComboBox>
#include <QStringList>

class QWheelEvent;

// The machine's drives: the mounted volumes, the root volume first. Picking one, by the
// user or by setCurrentIndex, emits currentIndexChanged. The wheel picks a drive only
// while the list has the keyboard focus; otherwise it goes on to the window beneath.
class DriveList : public QComboBox {
    Q_OBJECT
  public:
    explicit DriveList(QWidget* parent = nullptr);

    // Root folders of the mounted volumes whose root is a folder, "/" first.
    static QStringList MountedVolumes();

    // Replaces the listed drives (tests list volumes of their own) without raising a
    // change; the selection stays on the same root when it is still listed.
    void setVolumes(const QStringList& roots);

    // Root folder of the selected drive.
    QString Drive() const;

    // The folder a folder list moves to when this drive is picked: the process's current
    // folder when it lies on the drive, otherwise the drive's root.
    QString CurrentFolderOn(const QString& root) const;

  protected:
    void wheelEvent(QWheelEvent* event) override;

  private:
    void selectRoot(const QString& root);
};
