/*
 * Holds the tool list that MCP clients read, written once as JSON text and handed out in two
 * forms: the text itself, or a freshly parsed value that answer_line puts under "tools" in its
 * tools/list answer. Every entry has a name, a description and an inputSchema of type object, even
 * where a tool takes no arguments, as with workspace_list and its empty properties. The text is a
 * compile-time constant, so there is no set-up call and no shared mutable state. Entries only
 * describe tools; running one goes through tools/call and the ToolCaller.
 */
#include "tool_catalogue.h"

namespace quillmark::mcp {

namespace {

// Keep in this order: agents see the list as written.
constexpr std::string_view catalogue_text = R"JSON([
  {
    "name": "canvas_get_state",
    "description": "获取当前 Quillmark 画布状态，包括当前画稿路径、名称、背景、视口变换与画布上所有元素的摘要列表（含 id、类型、位置、尺寸、文本）。将 include_image 设为 true 可同时返回当前画布的 JPEG 截图以便视觉检查。",
    "inputSchema": {
      "type": "object",
      "properties": {
        "include_image": { "type": "boolean", "description": "是否同时返回当前画布的 JPEG 截图（base64 图片内容），默认 false" }
      }
    }
  },
  {
    "name": "canvas_add_elements",
    "description": "批量向当前画布添加图形、文字、连线或自由路径元素，支持一次性写入并记入 Undo 历史。",
    "inputSchema": {
      "type": "object",
      "required": ["elements"],
      "properties": {
        "elements": {
          "type": "array",
          "description": "要添加的元素列表",
          "items": {
            "type": "object",
            "required": ["type"],
            "properties": {
              "type": { "type": "string", "enum": ["rectangle", "ellipse", "circle", "diamond", "text", "line", "arrow", "path"], "description": "元素类型" },
              "left": { "type": "number", "description": "左上角 X 坐标（画布坐标；text 元素以此点为中心）" },
              "top": { "type": "number", "description": "左上角 Y 坐标（画布坐标；text 元素以此点为中心）" },
              "width": { "type": "number", "description": "宽度（图形），单位 px" },
              "height": { "type": "number", "description": "高度（图形），单位 px" },
              "radius": { "type": "number", "description": "半径（circle），单位 px" },
              "text": { "type": "string", "description": "文字内容（text）" },
              "fontSize": { "type": "number", "description": "字号，默认 28" },
              "x1": { "type": "number", "description": "起点 X 坐标（line / arrow）" },
              "y1": { "type": "number", "description": "起点 Y 坐标（line / arrow）" },
              "x2": { "type": "number", "description": "终点 X 坐标（line / arrow）" },
              "y2": { "type": "number", "description": "终点 Y 坐标（line / arrow）" },
              "points": {
                "type": "array",
                "description": "自由路径的点列表（path）",
                "items": {
                  "type": "object",
                  "required": ["x", "y"],
                  "properties": {
                    "x": { "type": "number", "description": "点的 X 坐标" },
                    "y": { "type": "number", "description": "点的 Y 坐标" }
                  }
                }
              },
              "stroke": { "type": "string", "description": "描边颜色（十六进制或 transparent）" },
              "fill": { "type": "string", "description": "填充颜色（十六进制或 transparent）" },
              "strokeWidth": { "type": "number", "description": "线宽，单位 px" },
              "dashed": { "type": "boolean", "description": "是否为虚线" },
              "label": { "type": "string", "description": "连线标签文字（line / arrow）" }
            }
          }
        },
        "fit_content": { "type": "boolean", "description": "添加后是否缩放视图以适配内容，默认 false" }
      }
    }
  },
  {
    "name": "canvas_update_elements",
    "description": "按元素 driftpadId 批量修改已有元素的坐标、尺寸、颜色、线宽或文字标题。",
    "inputSchema": {
      "type": "object",
      "required": ["updates"],
      "properties": {
        "updates": {
          "type": "array",
          "description": "要修改的元素列表",
          "items": {
            "type": "object",
            "required": ["id"],
            "properties": {
              "id": { "type": "string", "description": "元素的 driftpadId" },
              "left": { "type": "number", "description": "新的左上角 X 坐标" },
              "top": { "type": "number", "description": "新的左上角 Y 坐标" },
              "dx": { "type": "number", "description": "水平相对移动距离，单位 px" },
              "dy": { "type": "number", "description": "垂直相对移动距离，单位 px" },
              "stroke": { "type": "string", "description": "描边颜色（十六进制或 transparent）" },
              "fill": { "type": "string", "description": "填充颜色" },
              "strokeWidth": { "type": "number", "description": "线宽，单位 px" },
              "text": { "type": "string", "description": "新的文字，或流程节点、连线的新标题" },
              "opacity": { "type": "number", "description": "不透明度（0 到 1）" },
              "angle": { "type": "number", "description": "旋转角度，单位度" }
            }
          }
        }
      }
    }
  },
  {
    "name": "canvas_delete_elements",
    "description": "按元素 id 删除画布上的元素，或清空整个画布（支持 Undo 撤回）。",
    "inputSchema": {
      "type": "object",
      "properties": {
        "ids": { "type": "array", "items": { "type": "string" }, "description": "要删除的元素 driftpadId 列表" },
        "clear_all": { "type": "boolean", "description": "为 true 时清空整个画布" }
      }
    }
  },
  {
    "name": "canvas_history",
    "description": "执行画布撤销（undo）或重做（redo）。",
    "inputSchema": {
      "type": "object",
      "required": ["action"],
      "properties": {
        "action": { "type": "string", "enum": ["undo", "redo"], "description": "撤销（undo）或重做（redo）" },
        "steps": { "type": "integer", "minimum": 1, "maximum": 20, "description": "连续执行的步数，默认 1" }
      }
    }
  },
  {
    "name": "canvas_set_view",
    "description": "切换画布纸张背景（点阵/方格/纯白）或调整视口缩放与居中适配。",
    "inputSchema": {
      "type": "object",
      "properties": {
        "background": { "type": "string", "enum": ["paper", "grid", "white", "watercolor", "linen", "kraft", "engineering", "blueprint", "slate"], "description": "纸张背景" },
        "fit_content": { "type": "boolean", "description": "是否缩放视图以适配全部内容" },
        "reset_zoom": { "type": "boolean", "description": "是否将缩放重置为 100%" },
        "zoom": { "type": "number", "minimum": 0.1, "maximum": 8.0, "description": "缩放比例（0.1 到 8.0）" }
      }
    }
  },
  {
    "name": "flowchart_create",
    "description": "一键创建结构化流程图：传入节点（nodes）与连线（edges），自动生成绑定端口的 Quillmark 流程节点和智能连线，并支持自动排版。",
    "inputSchema": {
      "type": "object",
      "required": ["nodes"],
      "properties": {
        "nodes": {
          "type": "array",
          "description": "流程节点列表",
          "items": {
            "type": "object",
            "required": ["key", "title"],
            "properties": {
              "key": { "type": "string", "description": "节点的逻辑键，供连线的 from / to 引用" },
              "title": { "type": "string", "description": "节点文字" },
              "shape": { "type": "string", "enum": ["rectangle", "diamond", "ellipse", "circle"], "description": "节点形状，默认 rectangle" },
              "x": { "type": "number", "description": "可选的中心 X 坐标；省略时自动排版" },
              "y": { "type": "number", "description": "可选的中心 Y 坐标；省略时自动排版" },
              "width": { "type": "number", "description": "节点宽度，单位 px" },
              "height": { "type": "number", "description": "节点高度，单位 px" },
              "fill": { "type": "string", "description": "填充颜色" },
              "stroke": { "type": "string", "description": "节点边框颜色（十六进制或 transparent）" },
              "textColor": { "type": "string", "description": "标题文字颜色" }
            }
          }
        },
        "edges": {
          "type": "array",
          "description": "连线列表",
          "items": {
            "type": "object",
            "required": ["from", "to"],
            "properties": {
              "from": { "type": "string", "description": "起点节点的 key" },
              "to": { "type": "string", "description": "终点节点的 key" },
              "label": { "type": "string", "description": "分支标签，例如 是 / 否" },
              "fromPort": { "type": "integer", "enum": [0, 1, 2, 3], "description": "起点端口：0 上、1 右、2 下、3 左" },
              "toPort": { "type": "integer", "enum": [0, 1, 2, 3], "description": "终点端口：0 上、1 右、2 下、3 左" },
              "arrow": { "type": "boolean", "description": "是否带箭头，默认 true" }
            }
          }
        },
        "direction": { "type": "string", "enum": ["horizontal", "vertical"], "description": "自动排版方向，默认 horizontal" },
        "clear_existing": { "type": "boolean", "description": "是否先清空画布，默认 false" },
        "fit_content": { "type": "boolean", "description": "创建后是否缩放视图以适配内容，默认 true" }
      }
    }
  },
  {
    "name": "workspace_list",
    "description": "列出 Quillmark 中所有工作区项目及其已关联（挂载）的本地文件夹路径。",
    "inputSchema": { "type": "object", "properties": {} }
  },
  {
    "name": "workspace_create",
    "description": "新建一个工作区项目，可选是否立即切换到该项目。",
    "inputSchema": {
      "type": "object",
      "required": ["name"],
      "properties": {
        "name": { "type": "string", "description": "新项目的名称" },
        "switch_to": { "type": "boolean", "description": "是否让界面切换到新项目，默认 true" }
      }
    }
  },
  {
    "name": "workspace_link_folder",
    "description": "将本地文件夹路径关联（挂载）到指定的工作区项目中，侧边栏会自动刷新显示目录树。",
    "inputSchema": {
      "type": "object",
      "required": ["path"],
      "properties": {
        "project_id": { "type": "string", "description": "目标项目 id；省略时为 default 工作区" },
        "path": { "type": "string", "description": "本地文件夹的绝对路径" }
      }
    }
  },
  {
    "name": "workspace_unlink_folder",
    "description": "从指定工作区项目中解除关联（卸载）某个本地文件夹。",
    "inputSchema": {
      "type": "object",
      "required": ["path"],
      "properties": {
        "project_id": { "type": "string", "description": "目标项目 id；省略时为 default 工作区" },
        "path": { "type": "string", "description": "要解除关联的文件夹的绝对路径" }
      }
    }
  },
  {
    "name": "file_search",
    "description": "在指定工作区项目已关联的目录中搜索 .quillmark / .driftpad / .json 画稿文件。",
    "inputSchema": {
      "type": "object",
      "properties": {
        "project_id": { "type": "string", "description": "项目 id，默认 default" },
        "query": { "type": "string", "description": "文件名关键字；为空时返回前 50 个画稿" }
      }
    }
  },
  {
    "name": "file_manage",
    "description": "管理主窗口中的画稿：新建空白画稿（new）、打开指定路径的画稿（open），或保存当前画稿（save）；save 时提供 path 则直接保存到该文件，不弹出对话框。",
    "inputSchema": {
      "type": "object",
      "required": ["action"],
      "properties": {
        "action": { "type": "string", "enum": ["new", "open", "save"], "description": "新建（new）、打开（open）或保存（save）" },
        "path": { "type": "string", "description": "open 时为画稿的绝对路径（必填）；save 时可选，提供则直接保存到该 .driftpad 路径" }
      }
    }
  },
  {
    "name": "live_list_displays",
    "description": "列出当前电脑可用的显示器列表，供开启指定屏幕全屏直播时选择 screen_index。",
    "inputSchema": { "type": "object", "properties": {} }
  },
  {
    "name": "live_control",
    "description": "控制 Quillmark 直播与投屏演示：查询状态（status）、开启独立观众窗口/指定屏全屏/局域网 HTTP 直播（start）、暂停（pause）、继续（resume）或结束（stop）。开启 lan 直播时会返回局域网观看链接 invitation。",
    "inputSchema": {
      "type": "object",
      "required": ["action"],
      "properties": {
        "action": { "type": "string", "enum": ["status", "start", "pause", "resume", "stop"], "description": "查询状态、开始、暂停、继续或结束" },
        "mode": { "type": "string", "enum": ["local", "screen", "lan"], "description": "start 时的演示模式：local 独立观众窗口（默认）、screen 指定屏幕全屏、lan 局域网扫码观看" },
        "screen_index": { "type": "integer", "minimum": 0, "description": "mode 为 screen 时的显示器序号，取自 live_list_displays" }
      }
    }
  }
])JSON";

}

// The raw literal is taken as it stands, so quotes and backslashes in it reach the JSON parser
// unchanged: a quote inside a description needs JSON's own backslash, and C++ asks for no further
// escape. The literal ends at the first closing parenthesis directly followed by JSON and a double
// quote, so that sequence must not occur within the text. Compiling does not check the JSON; a
// missing comma or bracket shows up only once the text is parsed, so parse it after each edit.
std::string_view tool_catalogue_text()
{
    // The view points into a string literal, which lives as long as the program, so callers may
    // keep it without copying and have nothing to free. It carries line breaks, indentation and
    // member order as written: an entry reads name, description, inputSchema here, whereas a dump
    // of the parsed value gives description, inputSchema, name. The two forms hold the same JSON
    // but differ byte for byte, so they must not be compared as strings.
    return catalogue_text;
}

// Limits and enums in the schemas are data for the client; nothing here applies them. In
// canvas_history, steps is an integer from 1 to 20 and only action is required, but its default of
// 1 stands in the description's words, not in a default keyword, so the parsed schema offers no
// value to fill in. Conditions between arguments are prose too: file_manage lists only action as
// required and says in the description that open needs path. Code reading this value cannot derive
// such defaults or conditions from its structure.
nlohmann::json tool_catalogue()
{
    // Each call parses again and returns a value the caller owns, so changing it leaves later
    // calls untouched. The array keeps the written order, from canvas_get_state to live_control,
    // while nlohmann's default object type sorts members by key. Malformed text makes parse throw;
    // answer_line calls this outside its try block, so there the exception would leave answer_line
    // instead of becoming a -32700 answer. A key repeated within one object raises no error: the
    // later one replaces the earlier, so a property pasted twice silently loses its first
    // definition.
    return nlohmann::json::parse(catalogue_text);
}

} // namespace quillmark::mcp
