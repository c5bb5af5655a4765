<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>Artwork</name>
    <message>
        <source>ROM市场</source>
        <translation>Market</translation>
    </message>
    <message>
        <source>一键刷机</source>
        <translation>Flash ROM</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>准备备份</source>
        <translation>Prepare</translation>
    </message>
    <message>
        <source>刷机完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>刷机选项</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>备份名称</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>备份完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>安卓手机刷机助手</source>
        <translation>Android phone flashing tool</translation>
    </message>
    <message>
        <source>并在手机的“开发者选项”中打开USB调试。</source>
        <translation>USB debugging in Developer options.</translation>
    </message>
    <message>
        <source>我的手机</source>
        <translation>My Phone</translation>
    </message>
    <message>
        <source>未检测到手机</source>
        <translation>No phone found</translation>
    </message>
    <message>
        <source>正在刷机</source>
        <translation>Flashing</translation>
    </message>
    <message>
        <source>正在备份</source>
        <translation>Backing up</translation>
    </message>
    <message>
        <source>正在还原</source>
        <translation>Restoring</translation>
    </message>
    <message>
        <source>系统备份</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>系统还原</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>设备信息</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>请用USB数据线将手机连接到电脑，</source>
        <translation>Connect the phone by USB and enable</translation>
    </message>
    <message>
        <source>还原完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>连接后将自动识别手机</source>
        <translation>The phone is found once it is connected</translation>
    </message>
    <message>
        <source>选择ROM</source>
        <translation>Choose ROM</translation>
    </message>
    <message>
        <source>选择备份</source>
        <translation>Choose backup</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Enlarge</translation>
    </message>
    <message>
        <source>连接了多部手机</source>
        <translation>Several phones</translation>
    </message>
    <message>
        <source>手机已连接</source>
        <translation>Phone connected</translation>
    </message>
    <message>
        <source>但现在还不能使用，</source>
        <translation>but it cannot be used yet:</translation>
    </message>
    <message>
        <source>请按下方的提示操作。</source>
        <translation>please follow the hint below.</translation>
    </message>
    <message>
        <source>就绪后将自动识别手机</source>
        <translation>The phone is found once it is ready</translation>
    </message>
</context>
<context>
    <name>KestrelFlasher</name>
    <message>
        <source>浏览器引擎初始化失败。请确保 Qt WebEngine 库是正确的版本。</source>
        <translation>The browser engine could not start. Make sure the Qt WebEngine library is the right version.</translation>
    </message>
</context>
<context>
    <name>kf::CAboutDlg</name>
    <message>
        <source>关于 KestrelFlasher</source>
        <translation>About KestrelFlasher</translation>
    </message>
    <message>
        <source>安卓手机刷机、备份与还原工具</source>
        <translation>Flash and back up Android phones</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>kf::CBootloaderView</name>
    <message>
        <source>手机处于Bootloader模式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>临时启动恢复镜像…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>安装恢复镜像…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重启到系统</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重启到恢复模式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重启到Bootloader</source>
        <translation type="unfinished">Reboot to bootloader</translation>
    </message>
    <message>
        <source>选择恢复镜像</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>启动镜像 (*.img);;所有文件 (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>安装恢复镜像</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未知</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已解锁</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>已锁定</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1（共%2个槽位）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无（不是A/B分区的手机）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>有</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无（恢复模式在boot分区中）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>产品</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>序列号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>连接</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bootloader</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>当前槽位</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bootloader版本</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recovery分区</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>选择一个恢复镜像（例如TWRP）临时启动，手机自己的恢复模式保持不变。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bootloader已锁定：不能启动或刷入镜像。解锁会清除手机上的全部数据，需按厂商的步骤在手机上确认；本程序不会替您解锁。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>这部手机没有recovery分区，请使用“临时启动恢复镜像”</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不能继续：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>将把 %1 写入手机的recovery分区，替换手机原有的恢复模式，然后重启进入它。继续吗？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在发送 %1（%2 KB）…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>失败：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>镜像已启动，正在等待手机进入恢复模式…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>：完成</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>kf::CBottomStatusView</name>
    <message>
        <source>主程序版本：1.0.0 </source>
        <translation>Version 1.0.0 </translation>
    </message>
</context>
<context>
    <name>kf::CLargeScreenView</name>
    <message>
        <source>手机屏幕</source>
        <translation>Phone screen</translation>
    </message>
    <message>
        <source>还没有手机屏幕的截屏，请稍后再试。</source>
        <translation>No screenshot of the phone yet. Please try again shortly.</translation>
    </message>
</context>
<context>
    <name>kf::CMainFrame</name>
    <message>
        <source>正在刷机、备份或还原。关闭窗口会停止它，并把已经传到手机上的恢复脚本删除。确定要关闭吗？</source>
        <translation>A flash, backup or restore is running. Closing the window stops it and removes the recovery script already copied to the phone. Close anyway?</translation>
    </message>
    <message>
        <source>正在下载刷机包。退出后下载暂停，下次启动后点击“继续下载”即可接着下载。
确定要退出吗？</source>
        <translation>ROM packages are downloading. Quitting pauses them; after the next start, click &quot;Resume&quot; to go on.
Quit anyway?</translation>
    </message>
    <message>
        <source>正在停止任务，并删除已经传到手机上的刷机包和恢复脚本。完成后窗口会自动关闭，请稍候……</source>
        <translation>Stopping the job and removing the package and recovery script already copied to the phone. The window closes by itself when that is done; please wait…</translation>
    </message>
</context>
<context>
    <name>kf::CMyMobileInfoDlg</name>
    <message>
        <source>设备型号：       %1</source>
        <translation>Model:               %1</translation>
    </message>
    <message>
        <source>厂商：             %1</source>
        <translation>Maker:               %1</translation>
    </message>
    <message>
        <source>销往地：          %1</source>
        <translation>Region:              %1</translation>
    </message>
    <message>
        <source>Bootloader：   %1</source>
        <translation>Bootloader:     %1</translation>
    </message>
    <message>
        <source>Radio版本：     %1</source>
        <translation>Radio:                %1</translation>
    </message>
    <message>
        <source>Android版本：  %1</source>
        <translation>Android:            %1</translation>
    </message>
    <message>
        <source>内部版本：        %1</source>
        <translation>Build:                 %1</translation>
    </message>
    <message>
        <source>内核版本：        %1</source>
        <translation>Kernel:               %1</translation>
    </message>
    <message>
        <source>是否Root：        %1</source>
        <translation>Rooted:             %1</translation>
    </message>
    <message>
        <source>设备信息</source>
        <translation>Phone details</translation>
    </message>
    <message>
        <source>手机：</source>
        <translation>Phone:</translation>
    </message>
    <message>
        <source>存储卡：</source>
        <translation>SD card:</translation>
    </message>
    <message>
        <source>无SD卡</source>
        <translation>No SD card</translation>
    </message>
    <message>
        <source>已用：  剩余：  总容量：</source>
        <translation>Used:  Free:  Total:</translation>
    </message>
    <message>
        <source>已用：%1  剩余：%2  总容量：%3</source>
        <translation>Used: %1  Free: %2  Total: %3</translation>
    </message>
    <message>
        <source>还没有手机屏幕的截屏，请稍后再试。</source>
        <translation>No screenshot of the phone yet. Please try again shortly.</translation>
    </message>
    <message>
        <source>保存截屏</source>
        <translation>Save screenshot</translation>
    </message>
    <message>
        <source>截屏文件 (*.bmp)</source>
        <translation>Screenshot (*.bmp)</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG image (*.png)</translation>
    </message>
    <message>
        <source>文件“%1”已经存在。要替换它吗？</source>
        <translation>The file &quot;%1&quot; already exists. Replace it?</translation>
    </message>
    <message>
        <source>无法保存截屏到“%1”：%2</source>
        <translation>Cannot save the screenshot to &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>重新请求Root授权</source>
        <translation>Ask for root again</translation>
    </message>
    <message>
        <source>请在手机上允许Root授权</source>
        <translation>Allow root on the phone</translation>
    </message>
</context>
<context>
    <name>kf::CMyMobileView</name>
    <message>
        <source>刷机包排行暂时无法显示</source>
        <translation>The ROM ranking cannot be shown now</translation>
    </message>
    <message>
        <source>请检查网络连接，或稍后在“ROM市场”中查看。</source>
        <translation>Check the network connection, or look later in the &quot;Market&quot;.</translation>
    </message>
    <message>
        <source>重启到Bootloader</source>
        <translation>Reboot to bootloader</translation>
    </message>
</context>
<context>
    <name>kf::CNoneMobileView</name>
    <message>
        <source>手机已连接，但还没有允许这台电脑调试。请解锁手机屏幕，在“允许USB调试吗？”的提示中勾选“始终允许使用这台计算机进行调试”，然后点“确定”。</source>
        <translation>The phone is connected but has not allowed this computer to debug it. Unlock the phone; in &quot;Allow USB debugging?&quot; tick &quot;Always allow from this computer&quot;, then tap &quot;OK&quot;.</translation>
    </message>
    <message>
        <source>手机已连接，但当前用户没有权限访问它：系统缺少 adb 的 udev 规则。请安装 android-sdk-platform-tools-common 软件包（它提供 /lib/udev/rules.d/51-android.rules），然后拔下手机再重新插上。</source>
        <translation>The phone is connected, but this user may not use it: adb&apos;s udev rules are missing. Install the android-sdk-platform-tools-common package (it provides /lib/udev/rules.d/51-android.rules), then unplug the phone and plug it in again.</translation>
    </message>
    <message>
        <source>手机已连接，但处于离线状态，正在等待它恢复。如果长时间没有变化，请解锁手机，或重新插拔USB线。</source>
        <translation>The phone is connected but offline; waiting for it to come back. If nothing changes for a long time, unlock the phone or plug the USB cable in again.</translation>
    </message>
    <message>
        <source>手机已连接，但处于恢复模式。恢复模式下的操作请在手机上完成；需要查看手机信息或刷机时，请在恢复模式中选择重启进入系统。</source>
        <translation>The phone is connected but in recovery. Finish what you do in recovery on the phone; to see the phone&apos;s details or to flash, choose to reboot to the system in recovery.</translation>
    </message>
    <message>
        <source>手机已连接，正在恢复模式中等待侧载刷机包。完成或取消侧载后，请让手机重启进入系统。</source>
        <translation>The phone is connected and waits in recovery for a sideloaded package. When the sideload is done or cancelled, let the phone reboot to the system.</translation>
    </message>
    <message>
        <source>手机已连接，但处于救援模式。请在手机上选择重启进入系统。</source>
        <translation>The phone is connected but in rescue mode. Choose to reboot to the system on the phone.</translation>
    </message>
    <message>
        <source>手机已连接，但处于引导模式（Bootloader）。请在手机上选择启动系统（Start）。</source>
        <translation>The phone is connected but in its bootloader. Choose to start the system (Start) on the phone.</translation>
    </message>
    <message>
        <source>连接了多部手机，请只保留一部。本程序一次只操作一部手机，请拔下其余的手机。</source>
        <translation>Several phones are connected: keep only one. The program works with one phone at a time; unplug the others.</translation>
    </message>
</context>
<context>
    <name>kf::CRomMarketView</name>
    <message>
        <source>刷机</source>
        <translation>Flash</translation>
    </message>
    <message>
        <source>请先连接手机</source>
        <translation>Connect a phone first</translation>
    </message>
    <message>
        <source>请用USB数据线连接手机，并在手机上打开USB调试。连接成功后再点“刷机”。</source>
        <translation>Connect the phone with a USB cable and turn on USB debugging on the phone. Once it is connected, press &quot;Flash&quot; again.</translation>
    </message>
    <message>
        <source>找不到这个刷机包</source>
        <translation>Package not found</translation>
    </message>
    <message>
        <source>刷机包已不在下载文件夹中，可能已被移动或删除。请重新下载。</source>
        <translation>The package is no longer in the download folder; it may have been moved or deleted. Download it again.</translation>
    </message>
</context>
<context>
    <name>kf::CTopView</name>
    <message>
        <source>ROM市场</source>
        <translation>ROM market</translation>
    </message>
    <message>
        <source>我的手机</source>
        <translation>My phone</translation>
    </message>
    <message>
        <source>一键刷机</source>
        <translation>Flash a ROM</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
</TS>
