// Every translation key the pages use. Each table in ./locales holds exactly
// these keys; the completeness test compares the tables against this list.

export const TRANSLATION_KEYS = [
  // export
  'export.replay', 'export.save', 'export.empty', 'export.all', 'export.selection', 'export.svg',
  'export.transparent-png', 'export.large-png', 'export.selectionPng',
  'export.selectionTransparent', 'export.selectionSvg', 'export.canvasPng', 'export.markdown',
  'export.copyFallback',
  // present
  'present.public', 'present.rainbow', 'present.comments', 'present.ended', 'present.idle',
  'present.title', 'present.output', 'present.local', 'present.lan', 'present.start',
  'present.pause', 'present.stop', 'present.laser', 'present.spotlight', 'present.invite',
  'present.freeView', 'present.lockRoom', 'present.overlayComments', 'present.reply',
  'present.includeComments', 'present.resume', 'present.paused', 'present.active',
  'present.publicActive', 'present.localReady', 'present.scan', 'present.roomStatus',
  'present.lanStatus', 'present.replaySummary', 'present.lanUnlimited', 'present.publicHelp',
  'present.localHelp', 'present.host', 'present.viewer', 'present.cancelled', 'present.roomFailed',
  'present.connectFailed', 'present.disconnected',
  // history
  'history.menu', 'history.title', 'history.open', 'history.hint', 'history.name', 'history.mark',
  'history.empty', 'history.auto', 'history.copy', 'history.remove', 'history.confirm',
  'history.failed', 'history.reopen',
  // settings
  'settings.winTitle', 'settings.header', 'settings.tab.general', 'settings.tab.canvas',
  'settings.tab.mcp', 'settings.group.launch', 'settings.launchMode.title',
  'settings.launchMode.desc', 'settings.launchMode.launcher', 'settings.launchMode.blank',
  'settings.launcherView.title', 'settings.launcherView.desc', 'settings.launcherView.cards',
  'settings.launcherView.list', 'settings.group.appearance', 'settings.language.title',
  'settings.language.desc', 'settings.language.auto', 'settings.appearance.title',
  'settings.appearance.desc', 'settings.appearance.light', 'settings.appearance.dark',
  'settings.chromeTheme.title', 'settings.chromeTheme.desc', 'settings.chromeTheme.dark',
  'settings.chromeTheme.light', 'settings.autoSave.title', 'settings.autoSave.desc',
  'settings.maxOpenTabs.title', 'settings.maxOpenTabs.desc', 'settings.group.canvas',
  'settings.defaultBg.title', 'settings.defaultBg.desc', 'settings.showRulers.title',
  'settings.showRulers.desc', 'settings.strokeWidth.title', 'settings.strokeWidth.desc',
  'settings.group.mcp', 'settings.mcp.status', 'settings.mcp.checking', 'settings.mcp.running',
  'settings.mcp.stopped', 'settings.mcp.readyMeta', 'settings.mcp.stoppedMeta',
  'settings.mcp.configTitle', 'settings.mcp.copyJson', 'settings.mcp.copied',
  // tabs
  'tabs.launcher', 'tabs.newTab', 'tabs.close', 'tabs.closeOthers', 'tabs.closeRight',
  'tabs.reveal', 'tabs.limitReached',
  // paper
  'paper.paper', 'paper.grid', 'paper.white', 'paper.watercolor', 'paper.linen', 'paper.kraft',
  'paper.engineering', 'paper.blueprint', 'paper.slate',
  // menu
  'menu.new', 'menu.open', 'menu.save', 'menu.saveAs', 'menu.rulers', 'menu.zen', 'menu.launcher',
  'menu.settings',
  // view
  'view.paperHeading', 'view.magnetFollowZoom', 'view.fit',
  // sidebar
  'sidebar.project', 'sidebar.search', 'sidebar.section', 'sidebar.example', 'sidebar.openFile',
  'sidebar.newProjectPlaceholder', 'sidebar.cancel', 'sidebar.create', 'sidebar.trigger',
  'sidebar.pin', 'sidebar.unpin',
  // tree
  'tree.open', 'tree.newDrawing', 'tree.newFolder', 'tree.rename', 'tree.reveal', 'tree.copyPath',
  'tree.folder', 'tree.refresh', 'tree.refreshed', 'tree.empty', 'tree.unavailable', 'tree.remove',
  'tree.confirmRemove',
  // files
  'files.revealWindows',
  // inspect
  'inspect.color', 'inspect.brush', 'inspect.width', 'inspect.fill', 'inspect.outline',
  'inspect.nodeText', 'inspect.fontFamily', 'inspect.fontSize', 'inspect.lineHeight',
  'inspect.textStyle', 'inspect.align', 'inspect.textBg',
  // brush
  'brush.normal', 'brush.marker', 'brush.pencil', 'brush.watercolor', 'brush.fountain',
  // flow
  'flow.nodes', 'flow.rect', 'flow.diamond', 'flow.circle', 'flow.ellipse', 'flow.connectors',
  'flow.line', 'flow.arrow',
  // magnet
  'magnet.heading', 'magnet.hint', 'magnet.tool', 'magnet.circle', 'magnet.square',
  'magnet.capsule', 'magnet.triangle', 'magnet.diamond', 'magnet.star', 'magnet.hexagon',
  'magnet.heart', 'magnet.bookmark', 'magnet.pointer',
  // launcher
  'launcher.tagline', 'launcher.newCanvas', 'launcher.addFolder', 'launcher.newProject',
  'launcher.openLocal', 'launcher.example', 'launcher.mountAfter', 'launcher.createEnter',
  'launcher.globalSettings', 'launcher.folders', 'launcher.recentProjects', 'launcher.subtitle',
  'launcher.filterPlaceholder', 'launcher.recentDrawings', 'launcher.navRecent',
  'launcher.navStarred', 'launcher.navTemplates', 'launcher.quickStart', 'launcher.allTemplates',
  'launcher.starredSubtitle', 'launcher.templatesSubtitle', 'launcher.folderSubtitle',
  'launcher.sortRecent', 'launcher.sortName', 'launcher.clearRecent', 'launcher.emptyRecent',
  'launcher.emptyRecentFilter', 'launcher.emptyStarred', 'launcher.emptyStarredFilter',
  'launcher.emptyFolder', 'launcher.emptyFolderFilter', 'launcher.emptyMount',
  'launcher.newInFolder', 'launcher.openInSidebar', 'launcher.revealFolder', 'launcher.starAdd',
  'launcher.starRemove', 'launcher.removeRecent', 'launcher.missingFile', 'launcher.returnCanvas',
  'launcher.skipToCanvas', 'launcher.timeJustNow', 'launcher.timeMinutes', 'launcher.timeHours',
  'launcher.timeYesterday', 'launcher.catAll', 'launcher.catWork', 'launcher.emptyTemplateFilter',
  'launcher.tpl.kanban', 'launcher.tpl.kanbanDesc', 'launcher.tpl.weekly',
  'launcher.tpl.weeklyDesc', 'launcher.tpl.priority', 'launcher.tpl.priorityDesc',
  'launcher.tpl.meeting', 'launcher.tpl.meetingDesc', 'launcher.tpl.retro',
  'launcher.tpl.retroDesc', 'launcher.tpl.storyboard', 'launcher.tpl.storyboardDesc',
  'launcher.catPaper', 'launcher.catFlow', 'launcher.catPresent', 'launcher.catSample',
  'launcher.tpl.blankDots', 'launcher.tpl.blankDotsDesc', 'launcher.tpl.blankGrid',
  'launcher.tpl.blankGridDesc', 'launcher.tpl.blankWatercolor', 'launcher.tpl.blankWatercolorDesc',
  'launcher.tpl.flowApproval', 'launcher.tpl.flowApprovalDesc', 'launcher.tpl.flowSystem',
  'launcher.tpl.flowSystemDesc', 'launcher.tpl.presentBlueprint',
  'launcher.tpl.presentBlueprintDesc', 'launcher.tpl.presentSlate',
  'launcher.tpl.presentSlateDesc', 'launcher.tpl.mathGrid', 'launcher.tpl.mathGridDesc',
  'launcher.tpl.sampleWave', 'launcher.tpl.sampleWaveDesc', 'launcher.ctxOpen',
  'launcher.ctxReveal', 'launcher.ctxCopyPath',
  // mind
  'mind.tool', 'mind.place', 'mind.root', 'mind.topic', 'mind.child', 'mind.sibling', 'mind.hint',
  'mind.desc', 'mind.ideas', 'mind.questions', 'mind.next',
  // search
  'search.placeholder', 'search.empty', 'search.activeTab', 'search.openTab',
  // engine
  'engine.textPlaceholder', 'engine.branchYes', 'engine.branchNo',
  // doc
  'doc.untitled', 'doc.sample',
  // unsaved
  'unsaved.singleTitle', 'unsaved.singleDesc', 'unsaved.multiTitle', 'unsaved.multiDesc',
  'unsaved.save', 'unsaved.saveAll', 'unsaved.discard', 'unsaved.discardAll', 'unsaved.cancel',
  // color
  'color.ink', 'color.sage', 'color.ocean', 'color.amber', 'color.coral', 'color.iris',
  'color.teal', 'color.indigo', 'color.rose', 'color.moss', 'color.ochre', 'color.graphite',
  'color.white', 'color.modeSmart', 'color.modeFixed',
  // fill
  'fill.yellow', 'fill.green', 'fill.blue', 'fill.pink', 'fill.charcoal',
  // ui
  'ui.close', 'ui.search', 'ui.send', 'ui.sort', 'ui.layout', 'ui.actions', 'ui.files',
  'ui.pathCopied', 'ui.fullscreen', 'ui.transparent', 'ui.mixed', 'ui.custom', 'ui.results',
  'ui.shortcutHint', 'ui.pixels', 'ui.dragAdjust', 'ui.objects', 'ui.image', 'ui.shape',
  'ui.stroke',
  // tool
  'tool.select', 'tool.pan', 'tool.pen', 'tool.eraser', 'tool.rectangle', 'tool.ellipse',
  'tool.text', 'tool.inspector', 'tool.zoomIn', 'tool.zoomOut', 'tool.zoomReset', 'tool.rulers',
  'tool.editText', 'tool.nextStep', 'tool.yesBranch', 'tool.noBranch', 'tool.copy',
  'tool.duplicate', 'tool.paste', 'tool.front', 'tool.forward', 'tool.backward', 'tool.back',
  'tool.copySelection', 'tool.copyCanvas', 'tool.selectAll', 'tool.undo', 'tool.redo',
  'tool.alignLeft', 'tool.alignCenter', 'tool.alignRight', 'tool.regular', 'tool.medium',
  'tool.bold', 'tool.italic', 'tool.underline',
  // font
  'font.system', 'font.serif', 'font.handwriting', 'font.mono',
  // status
  'status.draft', 'status.dirty', 'status.renamed', 'status.renamedTo', 'status.saved',
  'status.opened', 'status.saving', 'status.saveFailed', 'status.saveCopy', 'status.recovered',
  'status.recoveredCopy', 'status.openFailed', 'status.exampleFailed', 'status.selectionCopied',
  'status.imageCopied',
  // laser
  'laser.sky', 'laser.emerald', 'laser.violet', 'laser.amber', 'laser.coral',
  // template
  'template.client', 'template.gateway', 'template.cache', 'template.response', 'template.service',
  'template.cacheHit', 'template.cacheMiss', 'template.architecture', 'template.whiteboard',
  'template.presentationHint', 'template.start', 'template.proposal', 'template.approved',
  'template.release', 'template.approve', 'template.revise', 'template.mathNotes',
  // board
  'board.todo', 'board.interview', 'board.criteria', 'board.progress', 'board.prototype',
  'board.done', 'board.goal', 'board.weeklyGoal', 'board.weeklyNote', 'board.monday',
  'board.mondayTask', 'board.tuesday', 'board.tuesdayTask', 'board.wednesday',
  'board.wednesdayTask', 'board.thursday', 'board.thursdayTask', 'board.friday',
  'board.fridayTask', 'board.urgent', 'board.urgentTask', 'board.schedule', 'board.scheduleTask',
  'board.delegate', 'board.delegateTask', 'board.drop', 'board.dropTask', 'board.agenda',
  'board.agendaNote', 'board.discussion', 'board.discussionNote', 'board.actions',
  'board.actionsNote', 'board.keep', 'board.keepTask', 'board.stop', 'board.stopTask',
  'board.start', 'board.startTask', 'board.experiment', 'board.experimentNote', 'board.opening',
  'board.openingNote', 'board.action', 'board.actionNote', 'board.outcome', 'board.outcomeNote',
] as const;

export type TranslationKey = (typeof TRANSLATION_KEYS)[number];
