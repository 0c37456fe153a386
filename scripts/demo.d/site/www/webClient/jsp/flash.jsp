<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>禾屿</title>
<style>
  html, body { margin: 0; padding: 0; width: 458px; height: 179px; overflow: hidden; }
  body {
    position: relative;
    font-family: "WenQuanYi Zen Hei", "Noto Sans CJK SC", sans-serif;
    background: linear-gradient(180deg, #dff3ff 0%, #b9e3fb 55%, #8fcff2 56%, #4aa3d8 100%);
    color: #0b3d66;
    user-select: none;
  }
  svg.scene { position: absolute; left: 0; top: 0; }
  .copy { position: absolute; left: 26px; top: 18px; }
  .name { font-size: 40px; font-weight: bold; letter-spacing: 6px; color: #08487c;
          text-shadow: 0 2px 0 rgba(255, 255, 255, 0.8); }
  .tag { margin-top: 4px; font-size: 15px; line-height: 21px; color: #1d5f8e; }
  .points { margin-top: 12px; font-size: 12px; color: #ffffff; }
  .points span { background: rgba(8, 72, 124, 0.55); border-radius: 9px; padding: 3px 9px;
                 margin-right: 6px; }
</style>
</head>
<body>
<svg class="scene" width="458" height="179" viewBox="0 0 458 179" aria-hidden="true">
  <circle cx="392" cy="38" r="20" fill="#fff3b0"/>
  <circle cx="392" cy="38" r="28" fill="#fff3b0" opacity="0.35"/>
  <g fill="#ffffff" opacity="0.9">
    <ellipse cx="300" cy="30" rx="26" ry="8"/>
    <ellipse cx="318" cy="24" rx="16" ry="9"/>
    <ellipse cx="240" cy="52" rx="18" ry="5"/>
  </g>
  <path d="M270 102 Q300 70 340 78 Q372 62 412 84 Q440 92 458 101 L458 112 L262 112 Z" fill="#5bb346"/>
  <path d="M284 104 Q318 84 352 90 Q388 80 430 100 L430 112 L280 112 Z" fill="#7cc94f"/>
  <g stroke="#3f8f2c" stroke-width="2.4" fill="none" stroke-linecap="round">
    <path d="M352 90 L352 52"/>
    <path d="M352 60 Q340 50 334 38"/>
    <path d="M352 70 Q366 60 372 48"/>
  </g>
  <g fill="#e9c04a">
    <ellipse cx="334" cy="36" rx="3.2" ry="6" transform="rotate(-30 334 36)"/>
    <ellipse cx="372" cy="46" rx="3.2" ry="6" transform="rotate(30 372 46)"/>
    <ellipse cx="352" cy="49" rx="3.2" ry="6"/>
  </g>
  <g stroke="#ffffff" stroke-width="2" fill="none" opacity="0.7" stroke-linecap="round">
    <path d="M250 168 q10 -5 20 0 t20 0"/>
    <path d="M300 132 q10 -5 20 0 t20 0"/>
    <path d="M380 152 q10 -5 20 0 t20 0"/>
  </g>
</svg>
<div class="copy">
  <div class="name">禾屿</div>
  <div class="tag">一座小岛，满屋好友。<br>轻松聊天，从这里开始。</div>
  <div class="points"><span>语音聊天室</span><span>高清视频</span><span>安全省流量</span></div>
</div>
</body>
</html>
