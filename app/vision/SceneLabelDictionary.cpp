#include "SceneLabelDictionary.h"

const std::vector<std::pair<QString, QString>>& SceneLabelDictionary::entries() {
  static const std::vector<std::pair<QString, QString>> table{
      {QStringLiteral("water"), QStringLiteral("水域")},
      {QStringLiteral("river"), QStringLiteral("溪流")},
      {QStringLiteral("stream"), QStringLiteral("溪畔")},
      {QStringLiteral("lake"), QStringLiteral("湖泊")},
      {QStringLiteral("ocean"), QStringLiteral("海洋")},
      {QStringLiteral("sea"), QStringLiteral("海岸")},
      {QStringLiteral("beach"), QStringLiteral("海滩")},
      {QStringLiteral("coast"), QStringLiteral("海滨")},
      {QStringLiteral("shore"), QStringLiteral("岸边")},
      {QStringLiteral("waterfall"), QStringLiteral("瀑布")},
      {QStringLiteral("forest"), QStringLiteral("森林")},
      {QStringLiteral("tree"), QStringLiteral("树林")},
      {QStringLiteral("trees"), QStringLiteral("林荫")},
      {QStringLiteral("wood"), QStringLiteral("林地")},
      {QStringLiteral("woodland"), QStringLiteral("林间")},
      {QStringLiteral("foliage"), QStringLiteral("枝叶")},
      {QStringLiteral("plant"), QStringLiteral("绿植")},
      {QStringLiteral("leaf"), QStringLiteral("绿叶")},
      {QStringLiteral("grass"), QStringLiteral("草地")},
      {QStringLiteral("meadow"), QStringLiteral("草坪")},
      {QStringLiteral("mountain"), QStringLiteral("山峦")},
      {QStringLiteral("hill"), QStringLiteral("丘陵")},
      {QStringLiteral("peak"), QStringLiteral("山峰")},
      {QStringLiteral("valley"), QStringLiteral("山谷")},
      {QStringLiteral("cliff"), QStringLiteral("悬崖")},
      {QStringLiteral("rock"), QStringLiteral("岩石")},
      {QStringLiteral("trail"), QStringLiteral("步道")},
      {QStringLiteral("path"), QStringLiteral("小径")},
      {QStringLiteral("park"), QStringLiteral("公园")},
      {QStringLiteral("garden"), QStringLiteral("花园")},
      {QStringLiteral("flower"), QStringLiteral("花卉")},
      {QStringLiteral("blossom"), QStringLiteral("繁花")},
      {QStringLiteral("sakura"), QStringLiteral("樱花")},
      {QStringLiteral("autumn"), QStringLiteral("秋色")},
      {QStringLiteral("sky"), QStringLiteral("晴空")},
      {QStringLiteral("cloud"), QStringLiteral("云影")},
      {QStringLiteral("sunset"), QStringLiteral("日落")},
      {QStringLiteral("sunrise"), QStringLiteral("晨光")},
      {QStringLiteral("night"), QStringLiteral("夜景")},
      {QStringLiteral("building"), QStringLiteral("建筑")},
      {QStringLiteral("architecture"), QStringLiteral("城市建筑")},
      {QStringLiteral("structure"), QStringLiteral("建筑构筑")},
      {QStringLiteral("house"), QStringLiteral("民居")},
      {QStringLiteral("bridge"), QStringLiteral("桥梁")},
      {QStringLiteral("tower"), QStringLiteral("塔楼")},
      {QStringLiteral("castle"), QStringLiteral("城堡")},
      {QStringLiteral("palace"), QStringLiteral("宫殿")},
      {QStringLiteral("temple"), QStringLiteral("寺庙")},
      {QStringLiteral("shrine"), QStringLiteral("神社")},
      {QStringLiteral("pagoda"), QStringLiteral("古塔")},
      {QStringLiteral("church"), QStringLiteral("教堂")},
      {QStringLiteral("cathedral"), QStringLiteral("大教堂")},
      {QStringLiteral("street"), QStringLiteral("街景")},
      {QStringLiteral("road"), QStringLiteral("街路")},
      {QStringLiteral("city"), QStringLiteral("城市")},
      {QStringLiteral("urban"), QStringLiteral("都市")},
      {QStringLiteral("downtown"), QStringLiteral("街区")},
      {QStringLiteral("plaza"), QStringLiteral("广场")},
      {QStringLiteral("market"), QStringLiteral("市集")},
      {QStringLiteral("shop"), QStringLiteral("小店")},
      {QStringLiteral("store"), QStringLiteral("商铺")},
      {QStringLiteral("cafe"), QStringLiteral("咖啡馆")},
      {QStringLiteral("restaurant"), QStringLiteral("餐厅")},
      {QStringLiteral("food"), QStringLiteral("美食")},
      {QStringLiteral("coffee"), QStringLiteral("咖啡")},
      {QStringLiteral("drink"), QStringLiteral("饮品")},
      {QStringLiteral("train"), QStringLiteral("列车")},
      {QStringLiteral("tram"), QStringLiteral("电车")},
      {QStringLiteral("railway"), QStringLiteral("铁道")},
      {QStringLiteral("station"), QStringLiteral("车站")},
      {QStringLiteral("boat"), QStringLiteral("游船")},
      {QStringLiteral("ship"), QStringLiteral("船舶")},
      {QStringLiteral("sail"), QStringLiteral("帆船")},
      {QStringLiteral("harbor"), QStringLiteral("海港")},
      {QStringLiteral("pier"), QStringLiteral("栈桥")},
      {QStringLiteral("car"), QStringLiteral("车辆")},
      {QStringLiteral("bench"), QStringLiteral("长椅")},
      {QStringLiteral("furniture"), QStringLiteral("休憩设施")},
      {QStringLiteral("window"), QStringLiteral("窗景")},
      {QStringLiteral("door"), QStringLiteral("门扉")},
      {QStringLiteral("person"), QStringLiteral("人物")},
      {QStringLiteral("people"), QStringLiteral("行人")},
      {QStringLiteral("portrait"), QStringLiteral("人像")},
      {QStringLiteral("child"), QStringLiteral("孩童")},
      {QStringLiteral("crowd"), QStringLiteral("人群")},
      {QStringLiteral("cat"), QStringLiteral("猫咪")},
      {QStringLiteral("dog"), QStringLiteral("小狗")},
      {QStringLiteral("bird"), QStringLiteral("飞鸟")},
      {QStringLiteral("animal"), QStringLiteral("生灵")},
      {QStringLiteral("wildlife"), QStringLiteral("自然生灵")},
      {QStringLiteral("outdoor"), QStringLiteral("户外")},
      {QStringLiteral("nature"), QStringLiteral("自然风光")},
      {QStringLiteral("landscape"), QStringLiteral("风光")},
      {QStringLiteral("scenery"), QStringLiteral("景致")},
      {QStringLiteral("interior"), QStringLiteral("室内")},
      {QStringLiteral("indoor"), QStringLiteral("室内空间")},
      {QStringLiteral("museum"), QStringLiteral("展馆")},
      {QStringLiteral("art"), QStringLiteral("艺术")},
      {QStringLiteral("sign"), QStringLiteral("招牌")},
  };
  return table;
}

QString SceneLabelDictionary::translate(const QString& label) {
  QString key = label.toLower();
  key.replace(QLatin1Char('_'), QLatin1Char(' '));
  const auto& table = entries();
  for (const auto& [word, zh] : table) {
    if (word == key) return zh;
  }
  for (const auto& [word, zh] : table) {
    if (key.contains(word)) return zh;
  }
  return {};
}

QStringList SceneLabelDictionary::translate(const QStringList& labels) {
  QStringList words;
  for (const QString& label : labels) {
    const QString zh = translate(label);
    if (!zh.isEmpty() && !words.contains(zh)) words << zh;
  }
  return words;
}
